// The time-zone select box of the web pages.
#pragma once

#include "foundation/str.h"

struct http_session;

// The HTML select box of all zones, in file order (the built-in "GMT" last
// unless the file lists it): "<SELECT id=\"NAME\" name=\"NAME\"
// class=\"cselectText\">", an empty choice labelled with the translated
// empty label when that is not empty, then per zone "<OPTION
// value=\"ZONE\"[ selected]>LABEL</OPTION>\r\n", then "</SELECT>". The
// selected value is the setting named by the field name when that is a
// setting key, else the table reference of that name (resolve_table_reference)
// in the page's session. Labels are translated in zone_dictionary for the
// language. Caller holds ctrl_run_mutex.
str zone_select_html(http_session& session, const str& name,
                     const str& empty_label, const str& language);
