// Finished recording files of the mailboxes.
#pragma once

#include "foundation/str.h"

// Completes what a finished recording file belongs to: its messages row,
// message comment or wipers entry (duration, notices by e-mail and to the
// mailbox file listener). The file was written and closed successfully.
// Application event thread, ctrl_run_mutex held.
void message_file_written(const str& file);
