// Message-waiting indication of a mailbox.
#pragma once

// Sends the account's message-summary NOTIFY; with a registrations row
// given (not 0), to that one subscription only. Caller holds ctrl_run_mutex.
void send_mwi(int account, int registration);

// Recounts the account's messages and, when the count changed, stores it
// and sends message-waiting indications. Caller holds ctrl_run_mutex.
void mailbox_update_mwi(int account);
