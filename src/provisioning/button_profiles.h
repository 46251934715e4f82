// Button profiles of phones.
#pragma once

// Deletes the button_lists row and its buttons rows. Caller holds
// ctrl_run_mutex.
void delete_button_profile(int profile);

// Re-sends the own-account buttons of the account's profile.
void refresh_profile_buttons(int account);

// Sends the state of the buttons row to the phones that show it; force
// sends it even when it has not changed.
void send_button_state(int button, bool force);

// The button profile (button_lists row) the account uses; 0 for none.
int button_profile_of(int account);
