// What the account list needs of the libraries above the administration:
// the mailbox counts of voicemail. Set at start-up by
// register_voicemail; the default counts no messages. Called under
// ctrl_run_mutex.
#pragma once

struct account_list_entries {
  // The account's new and heard voicemail messages.
  void (*mailbox_counts)(int account, int& fresh, int& heard);
};

extern account_list_entries account_list_hooks;
