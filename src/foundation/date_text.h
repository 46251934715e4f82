// Times as the texts that protocols, mails, pages and phones need. Times are
// 32-bit counts of seconds since 1970-01-01 00:00:00 UTC; weekday numbers
// here count 1 Sunday to 7 Saturday.
#pragma once

#include "foundation/str.h"

// "Mon" for 2 … "Sat" for 7; any other number "Sun".
str weekday_name(int weekday);
// "Jan" for 1 … "Nov" for 11; any other number "Dec".
str month_name(int month);

// The HTTP date of a time in the zone with the empty name (else "GMT"), as
// RFC 7231 wants it: "Fri, 05 Mar 2010 14:03:09 GMT".
str http_date(unsigned int time);

// The mail date: "Fri, 05 Mar 2010 14:03:09 -0000".
str mail_date(unsigned int time);

// The local time in a zone (GMT when unknown) as "2010 03 05 14:03:09 6":
// year, two-digit month, day, hour, minute, second and the weekday number.
// offset, when given, receives the total offset applied in seconds.
str zone_time_text(unsigned int time, const str& zone_name,
                   int* offset = nullptr);

// The local date of a time in a zone, in the outputs; returns the UTC time of
// 00:00:00 of that local date (0 outside the years 2000 to 2099).
int zone_midnight(unsigned int time, const str& zone_name, int& year,
                  int& month, int& day);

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

// The setting timezone.
str default_time_zone();
// The domain's tz, else default_time_zone.
str domain_time_zone(int domain);
// The tz of the account's extension, else domain_time_zone of its domain.
str account_time_zone(int account);

// A week of a month for phones that count at most 5: w below 6, else 5.
int dst_week_clamp(int week);
// 1 Sunday .. 7 Saturday turned into 1 Monday .. 7 Sunday.
int monday_based_weekday(int weekday);

// One time parameter of a phone configuration file for a zone: the offsets
// and daylight-saving rules of the zone in the formats of several phone
// families ("gmt-offset", "gmt-hourminute", "dst-start-month", "dst-tarn",
// "ntp-adr", "gmt-hour N", "enum DEFAULT zone=value ..." and the rest), the
// name compared in lower case; else the zone's extra element of that name.
// Empty for an unknown zone or parameter. address is the phone's raw IP
// address, toward which "ntp-adr" gives this system's own address.
str pnp_time_parameters(const str& zone_name, const str& parameter,
                        const str& address);
