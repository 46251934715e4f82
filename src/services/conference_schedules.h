// Scheduled conferences: bookings of a scheduled room (schedules rows) with
// random PINs, their calendar texts and the invitations. Caller holds
// ctrl_run_mutex (application event thread or a web request thread).
#pragma once

#include <map>

#include "foundation/str.h"

// UTC seconds of a month/day/year date (empty: today; a year 0 or missing
// is this year, 1 to 99 gets 2000 added) and an h:m:s time ("PM" or "P"
// adds 12 to the hours 1 to 11, "AM" or "A" makes 12 into 0) in the zone;
// 0 when not valid. An empty time is logged "Invalid time %s %s"
// (category 3, level 5).
unsigned parse_conference_time(const str& zone, const str& date,
                               const str& time);
// A PIN of that many digits (the first 1 to 9) from the kernel's generator
// that no schedules row of any room holds as upin or mpin, nor equals
// avoid; empty when 20 draws are all taken.
str generate_conference_pin(int length, const str& avoid);
// Books the room (an account name or number of the user's domain) for the
// date from start to end (an end before the start is on the next day) and
// sends the invitations. All texts come from the web form; user is the
// booking account id. Failures are logged (category 3, level 5) and store
// nothing.
void create_scheduled_conference(const str& user, const str& room,
                                 const str& date, const str& start,
                                 const str& end, const str& name,
                                 const str& emails, const str& record);
// The invitation of the booking to each of its invitees, by e-mail, each
// with the calendar request of its role.
void send_conference_requests(int schedule);
// The calendar entry of the booking (METHOD:PUBLISH); empty when it has no
// times or no moderator.
str conference_calendar_text(int schedule);
// "YYYYMMDDTHHMMSSZ" of seconds given as decimal text.
str ical_time_utc(const str& seconds);
// A DESCRIPTION value: "," escaped, line feeds and carriage returns as
// "\n" and "\r", folded at 60 characters.
str ical_escape_text(const str& text);

// Deletes the schedules row and its recording file (silently when the file
// is missing).
void delete_conference_schedule(int schedule);

// The rows of the booking list of the moderator whose account id is the
// decimal text user, oldest start first (one row per start text, the higher
// schedules row winning): name (" (R)" when recorded), start in the user's
// zone, room, PINs and the links delete_conf, sched_conf and, while the
// recording file is not empty, load_conf back to the page in the variable
// "filename". Bookings that ended conf_expiry seconds ago and are not
// recorded are deleted on the way (logged, category 3, level 6). Texts are
// escaped.
str conference_list_html(std::map<str, str>& variables, const str& user);
// A select element (id and name element_id) of the scheduled conference
// rooms of the domain of the account, value the room's alias, label "name
// (alias)" or the alias alone; without any room the single choice "-"
// labelled empty_label. Texts are escaped.
str conference_select_html(int account, const str& element_id,
                           const str& empty_label);
