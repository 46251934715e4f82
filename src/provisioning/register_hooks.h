// The phones' part of the start-up wiring: their entries in call control's
// table, the plug-and-play entry of the SIP dispatch and what the call
// legs take of the phones (ring tones, the auto-answer Alert-Info).
#pragma once

// Fills phone_notices (callcontrol), the plug-and-play entry of
// dispatch_hooks (transport), leg_ringtones (media/sipleg) and
// recording_alert_info (media/handlers). Once at start-up, from set_hooks,
// before the threads run.
void register_provisioning();
