// Moving a call to another service account. Callers hold ctrl_run_mutex.
#pragma once

#include "foundation/str.h"

// Writes the call's ivr_user (the account in decimal, empty for 0) and type;
// when the account differs from the previous ivr_user, refreshes the dialog
// state of the previous account (when not 0), then of the new one (when not
// 0). The same account notifies nobody, even when the type changed.
void set_call_extension(int call_row, int account, const str& type);
