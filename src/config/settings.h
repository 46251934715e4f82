// The numbered settings: 200 text values addressed by number, each with a
// key (its element name in the settings file) and a default.
#pragma once

#include <map>

#include "foundation/mutex.h"
#include "foundation/str.h"

constexpr int setting_count = 200;

// Current values, indexed by setting number. Guarded by settings_mutex.
extern str setting_values[setting_count];
// Keys, indexed the same way; assigned by settings_assign_defaults. Empty for
// the keyless settings 22 and 45 and for the unused numbers 34, 47 and 176.
extern str setting_keys[setting_count];
// Guards both arrays and the writing of the settings file. A leaf lock:
// taken after srv_run_mutex and log_mutex, never before them.
extern mutex settings_mutex;

// Number of the first setting (0 upward) whose key equals the text without
// regard to case; 200 when none does. The empty text finds 22. Works before
// the first load (the keys are constant).
int setting_index(const str& key);

// The key of a setting; empty for a keyless or unused number and for a number
// outside 0 to 199.
str setting_key(int number);

// True for the 197 numbers that the settings table lists (all but 34, 47,
// 176); the export writes exactly these.
bool setting_listed(int number);

// Whether a yes/no setting value means on: every value but "false".
bool setting_switched_on(const str& value);

// A copy of the value taken under settings_mutex. Setting 114 is returned in
// the normal form of normalise_codec_list. Outside 0 to 199: str::null.
str get_setting(int number);

// Stores the value. When it differs bytewise from the stored one, runs the
// setting's side effect after releasing settings_mutex: the log switches, and
// the change hook of the setting when one is set. With save set, writes the
// settings file afterwards whether or not the value changed. Outside 0 to
// 199: ignored. Lock order: a hook may take srv_run_mutex (the codec
// preference), so the caller must not hold settings_mutex.
void set_setting(int number, const str& value, bool save);

// Work that a changed setting causes in a higher layer (the server
// certificate, the codec preference), given the new value; run by set_setting
// without settings_mutex.
typedef void (*setting_change_hook)(const str& value);

// Sets the change hook of a setting (nullptr: none, the default). The
// start-up sets the hooks before the threads run. Outside 0 to 199: ignored.
void set_setting_change_hook(int number, setting_change_hook hook);

// Stores the value under settings_mutex without side effect and without
// saving; outside 0 to 199: ignored. A later save_settings writes it.
void set_setting_raw(int number, const str& value);

// For each listed setting in number order sets map[key] = value (22 and 45
// share the empty key, so it ends with 45's value).
void settings_to_map(std::map<str, str>& map);

// The codec list of setting 114 in normal form: the blank-separated words
// mapped to payload numbers (numbers as such; ulaw 0, alaw 8, gsm 3, g729 18,
// g726 2, g722 9 without case), only 0, 2, 3, 8, 9 and 18 kept, in order with
// duplicates, joined by single blanks.
str normalise_codec_list(const str& text);

// Assigns every default and every key (the first step of load_settings):
// the settings without a default (22, 75, 76) keep their values. No side
// effect; takes settings_mutex, since at an in-process restart the threads of
// the core read settings meanwhile.
void settings_assign_defaults();
