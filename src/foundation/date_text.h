// Times as the texts that protocols and mails need. Times are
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
