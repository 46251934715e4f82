// The wiring of the lower layers to the work above them: every hook that a
// lower layer declares is set here.
#pragma once

// Sets every hook: the change hooks of the settings http_cert_file (the
// server certificate) and codec_preference, the reload after a restore, the
// fallback of the default restore (the web files), the number rules of
// call control, the registration sample of the statistics and the processor
// load that dispatch reads. Run once at start-up before the configuration is
// loaded; tests that need the wiring run it too.
void set_hooks();

// The core's part of set_hooks: the bus, the registrar and the call ports
// fill their entries of the SIP dispatch table (dispatch_hooks) and of the
// core's bus table (srv_soap_routes).
void set_core_hooks();
