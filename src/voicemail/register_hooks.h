// Voicemail's part of the start-up wiring: its entries in call control's
// table, its bus route, and the mail and mailbox values of the web pages.
#pragma once

// Fills voicemail_calls and the FileWritten route (fill_voicemail_entries),
// the message-waiting recount of web_hooks, the mail counters and e-mail
// templates of ssi_hooks (web) and the mailbox counts of
// account_list_hooks (webadmin). Once at start-up, from set_hooks, before
// the threads run.
void register_voicemail();
