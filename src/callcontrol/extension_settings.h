// Writing the settings of an extension account, with the side effects of
// certain columns, and the language lookups and call counts of accounts.
// Reading is get_extension_setting (config/name_lookups.h). Both reach the
// extensions row through users.id of an extension account only: any other
// account has no extension settings. Callers hold ctrl_run_mutex.
#pragma once

#include "foundation/str.h"

// Writes an extensions column of the account, first with the column's own
// step: cell_dis also sets cell (cleaned); mac is normalised and rewrites
// the account's macs rows (refused, nothing changed, when another domain's
// account holds an address: "MAC %s already used in different domain",
// category 0, level 3); dnd and agent_login append to login_stat; wakeup is
// normalised to "H:MM" and the wake-up call rescheduled (a value that
// valid_wakeup_time refuses changes nothing: "Wakeup: Invalid time %s for
// %s", category 3, level 3). When the stored
// value differs it is written and the row saved, then: password goes to
// every unexpired registration, cfr sends the status e-mail, cfa, dnd and
// agent_login refresh the buttons. An account that is no extension changes
// nothing.
void set_extension_setting(int account, const str& column, const str& value);

// A wake-up time: hours and minutes of one or two digits each joined by
// ":", or three or four digits without it; hour 0 to 23, minutes 0 to 59.
bool valid_wakeup_time(const str& text);

// lang_audio of the extension, else domain_audio_language of the domain.
str account_audio_language(int account, int domain);
// lang_audio of the domain, else the setting language_audio, else "en".
str domain_audio_language(int domain);
// lang_tones of the domain, else the setting language_tones, else "en".
str domain_tone_language(int domain);

// calls rows whose extension is the account, and of those the "connected".
int count_extension_calls(int account);
int count_connected_extension_calls(int account);
