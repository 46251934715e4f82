// Provisioning's entries in call control's table of phone notices.
#pragma once

// Sets phone_notices (callcontrol/phone_entries.h) to the dialog, presence
// and button functions of provisioning. Once at start-up, before the threads
// run.
void fill_phone_entries();
