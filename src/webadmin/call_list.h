// The calls in progress (primary legs of the calls table) of one domain or
// of the whole system. html_call_list is declared in webadmin/list_pages.h.
// Caller holds ctrl_run_mutex.
#pragma once

#include "foundation/str.h"

// "<Calls>" then per call "<Call><Start/><From/><To/><State/><Index/>
// <Gain/></Call>", "</Calls>", on one line; every text xml_escaped. The
// page argument is not used.
str xml_call_list(bool domain_scoped, const str& page, int domain);
