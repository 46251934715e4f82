// What call control tells the phones (dialog and presence state, button
// lists), through entries the provisioning library sets at start-up
// (process/hooks.cpp). The defaults send nothing; notify_dialog_state and
// refresh_profile_buttons log one line (category 3, level 9) each. Set
// before the threads run; called with ctrl_run_mutex held.
#pragma once

struct phone_entries {
  // The dialog state, presence of the account to its watchers; with a
  // registrations row (not 0), to that subscription only.
  void (*notify_dialog_state)(int account, int registration);
  void (*notify_presence)(int account, int registration);
  // The lists of a new list subscription (registrations row).
  void (*send_dialog_list)(int account, int registration);
  void (*send_presence_list)(int account, int registration);
  // The button list of the phone of the registrations row.
  void (*send_phone_buttons)(int registration);
  // The button profiles that show the account, sent again.
  void (*refresh_profile_buttons)(int account);
};

// The entries in use; every member is set (never null).
extern phone_entries phone_notices;
phone_entries default_phone_entries();
