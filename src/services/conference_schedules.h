// Scheduled conferences.
#pragma once

#include <map>

#include "foundation/str.h"

// Deletes the schedules row and its recording file. Caller holds
// ctrl_run_mutex.
void delete_conference_schedule(int schedule);

// The rows of the booking list of the moderator whose account id is the
// decimal text user; the variable "filename" names the page the links lead
// back to (expired bookings are deleted on the way).
str conference_list_html(std::map<str, str>& variables, const str& user);
// A select element (id and name element_id) of the scheduled conference
// rooms of the domain of the account, with an empty first choice labelled
// empty_label when that is not empty.
str conference_select_html(int account, const str& element_id,
                           const str& empty_label);
