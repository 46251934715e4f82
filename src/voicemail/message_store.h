// The voicemail message store: the messages rows of an account, their WAV
// files in "recordings", and the account's message-waiting text. Every
// function runs on the application event thread with ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"

// The counts of an account's listed messages.
struct message_counts {
  int fresh = 0;
  int saved = 0;
  int urgent_fresh = 0;
  int urgent_saved = 0;
};

// The account's message list: "row:position" pairs, new messages first,
// then saved ones, positions from 1 in ascending row order; "rec" and "msg"
// rows are left out. A row whose file is missing, empty or refused for more
// than 60 s after its start is deleted (log category 3, level 5). Fills
// counts (reset first).
str mailbox_list_messages(int account, message_counts& counts);

// The "%d/%d (%d/%d)" text of the counts.
str message_waiting_text(const message_counts& counts);

// True when the name begins with "recordings/" and holds no ".." segment
// or NUL: a name that stays inside the recordings folder.
bool usable_recording_name(const str& name);

// The message file of the row when it may be used: it begins with
// "recordings/" and holds no ".." segment, NUL or absolute part. Empty for
// an empty name; a refused name is logged (category 3, level 2) and empty.
str message_file(int row);

// A new messages row for a recording that starts now: user, from, start,
// filename "recordings/msg<row>.wav", new "true" and type, saved once.
// Sets row to the new row (0 when none could be made) and returns the file
// name (empty when none).
str create_message_row(int account, const str& from, const str& type, int& row);

// "recordings/comment<row>.wav": the comment recording for the message.
str comment_file(int row);

// The row for a recording on demand of the call (calls row) for the
// account: from is the call's to when the account placed the call, else
// its from. Returns the file name the recording goes to.
str new_recording_message(int call_row, int account, const str& kind);

// Has the core delete the row's file (when it has a usable one), then
// deletes the row. Leaves the message-waiting state alone.
void delete_message(int row);

// Recounts the account's messages; when the extension's mwi is not "false"
// and the text differs from vm_indicator, stores it and sends the
// message-waiting NOTIFYs. Always refreshes the account's profile buttons
// and the state of every "mwi" button watching the account.
void mailbox_update_mwi(int account);
