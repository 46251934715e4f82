// Time-zone parameters of phone configuration files.
#pragma once

#include "foundation/str.h"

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
