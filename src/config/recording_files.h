// File names of an account's own recordings: its recorded name and its
// personal greetings. Paths are relative to the working directory.
#pragma once

#include "foundation/str.h"

// "recordings/name<account>.wav" (account 12: "recordings/name12.wav").
str name_recording_file(int account);

// "recordings/personal<account>-<greeting>.wav" (account 12, greeting "2":
// "recordings/personal12-2.wav"). The greeting is the identifier as stored
// in extensions.personal_greetings.
str personal_greeting_file(int account, const str& greeting);
