// Ring tones of the ring tone file, as the call legs read them.
#pragma once

#include <map>

#include "foundation/str.h"
#include "sip/ringtone.h"

// Ring tones by name, as read from the ring tone file.
extern ringtone_table ringtone_entries;

// The name of the ring tone whose type is "intercom" (phones answer a call
// with it by themselves); set when the ring tones are loaded, empty before.
extern str call_info_auto_answer;
// The names of the ring tones of type "internal" (calls from an account of
// the system) and "external" (calls from outside); empty before loading.
extern str ringtone_internal;
extern str ringtone_external;

// Reads the ring tone file (the content of the web file named by the setting
// ring_description) into ringtone_entries. Once at start-up, after the
// plug-and-play entries.
void load_ringtones(const str& text);

// text with each name in braces replaced by the map's value for the
// lower-cased name; names missing from the map are dropped.
str substitute_braces(const str& text, const std::map<str, str>& map);
