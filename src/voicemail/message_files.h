// Finished recording files of the mailboxes.
#pragma once

#include "foundation/str.h"

// Completes what a finished recording file belongs to: its messages row,
// message comment or wipers entry (duration, notices by e-mail and to the
// mailbox file listener). The file was written and closed successfully.
// Application event thread, ctrl_run_mutex held.
void message_file_written(const str& file);

// The FileWritten message (File, escaped): message_file_written of its file.
// Application event thread, ctrl_run_mutex held.
void on_file_written(const str& content);

// The MailboxFile request (CallID, File, Purpose, each escaped) posted to the
// URL of the setting soap_mailbox_file through the HTTP client; nothing when
// the setting is empty. Replies are ignored. ctrl_run_mutex held.
void send_mailbox_file_notice(const str& call_id, const str& file,
                              const str& purpose);
