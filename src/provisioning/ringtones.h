// Ring tones of the ring tone file, as the call legs read them.
#pragma once

#include <map>

#include "foundation/braces.h"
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

// Reads a ring tone file (root "ringtones", "tone" elements with "name" and
// "type", "vendor" children with "ua", "type" and the header value as text)
// into ringtone_entries: tones are added or replaced by name, never removed;
// the last tone of type "intercom", "internal" or "external" sets that
// name, a type missing from the text keeps the name before. Another root
// or an empty text changes nothing; nameless tones are dropped, vendor
// records holding CR, LF or NUL are dropped and logged (category 1, level
// 3). The update takes srv_run_mutex, which the core holds while it reads
// the list; ctrl_run_mutex held by the caller (or before the threads run).
void load_ringtones(const str& text);
// The number of ring tones loaded.
int ringtone_count();
