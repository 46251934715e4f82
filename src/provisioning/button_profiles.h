// Button profiles of phones.
#pragma once

// Deletes the button_lists row and its buttons rows. Caller holds
// ctrl_run_mutex.
void delete_button_profile(int profile);
