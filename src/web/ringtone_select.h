// The page command "list_melodies": a select element of the ring tones.
#pragma once

#include "foundation/str.h"

struct http_session;

// A select element of the ring tone names (intercom tones left out) for the
// field, a setting key or a table reference: the current value selected,
// a first empty choice labelled empty_label when that is not empty; labels
// translated in the section named by ring_description, names and labels
// HTML-escaped. Caller holds ctrl_run_mutex.
str ringtone_select_html(http_session& session, const str& field,
                         const str& empty_label, const str& language);
