// Voicemail's entries in call control's table of voicemail calls.
#pragma once

// Sets voicemail_calls (callcontrol/voicemail_entries.h) to the mailbox,
// message and e-mail functions of voicemail, and the application's bus
// route of FileWritten (bus/dispatch.h) to on_file_written. Once at
// start-up, before the threads run.
void fill_voicemail_entries();
