/*
 * Answers one named time parameter of a phone's configuration from the data of a time zone.
 * pnp_time_parameters finds the zone, tries the fixed names, then the start and stop rule
 * prefixes, then names followed by arguments, and last the zone's own extra entries; what is
 * unknown gives an empty text. The helpers write the same daylight saving rule in the notations
 * that different parameters ask for. Offsets and times of day are in seconds.
 */
#include "provisioning/phone_time.h"

#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/form_data.h"
#include "foundation/host_network.h"
#include "foundation/ip_address.h"
#include "foundation/timezone.h"

namespace {

str two_digits(int n) { return str(n, 2); }

// These three split seconds into clock parts: 9000 gives 2, 30 and 0.
int hours_of(int t) { return t / 3600; }
int minutes_of(int t) { return t % 3600 / 60; }
int seconds_of(int t) { return t % 60; }

// The dst-start-* / dst-stop-* values of one rule.
struct dst_rule {
  // A day of 1 or more means a fixed date; otherwise week and day_of_week describe the day, with a
  // week above 5 for the last one in the month.
  int month, day, day_of_week, week, time;
};

// Returns false for an unknown key without touching out, which lets the caller go on to the other
// names.
bool rule_value(const str& key, const dst_rule& r, str& out) {
  if (key == "month") {
    out = str(r.month, 1);
  } else if (key == "day") {
    // Empty for a rule by weekday, whereas "day0" gives the number as it is.
    out = r.day >= 1 ? str(r.day, 1) : str();
  } else if (key == "day0") {
    out = str(r.day, 1);
  } else if (key == "dayp") {
    out = r.day >= 1 && r.day <= 5 ? str(7 * r.day - 6, 1) : str();
  } else if (key == "hour") {
    out = str(hours_of(r.time), 1);
  } else if (key == "time") {
    out = two_digits(hours_of(r.time)) + ":" + two_digits(minutes_of(r.time));
  } else if (key == "wday") {
    out = str(r.day_of_week, 1);
  } else if (key == "last") {
    out = str(r.week > 5 ? 1 : 0, 1);
  } else if (key == "week") {
    out = str(r.week, 1);
  } else {
    return false;
  }
  return true;
}

// Position of an offset in the zone index of one phone family.
int gmt_hour_m3(int offset) {
  // The position is the result, so entries must not be sorted or inserted: -12600 stands before
  // -14400, for instance.
  static const int offsets[] = {
      -43200, -39600, -36000, -32400, -28800, -25200, -21600, -18000, -12600,
      -14400, -9000,  -10800, -5400,  -7200,  -3600,  0,      3600,   7200,
      10800,  12600,  14400,  16200,  18000,  19800,  20700,  21600,  23400,
      25200,  28800,  32400,  34200,  36000,  39600,  43200,  46800};
  for (int i = 0; i < static_cast<int>(sizeof offsets / sizeof offsets[0]); i++)
    if (offsets[i] == offset) return i;
  // 15 is the position of offset 0, used for an offset that is not in the list.
  return 15;
}

str tarn_text(const zone& z) {
  const int a = z.dst_start_time, b = z.dst_stop_time;
  // The start day alone decides the form for both ends. By date, an end reads day.month; by
  // weekday, month.week.weekday. Month 3, week 6, weekday 1 and time 7200 become "3.5.7 2:0:0".
  if (z.dst_start_day >= 1)
    return str::format("%d %d.%d %d:%d:%d %d.%d %d:%d:%d", z.dst_offset,
                       z.dst_start_day, z.dst_start_month, hours_of(a),
                       minutes_of(a), seconds_of(a), z.dst_stop_day,
                       z.dst_stop_month, hours_of(b), minutes_of(b),
                       seconds_of(b));
  return str::format(
      "%d %d.%d.%d %d:%d:%d %d.%d.%d %d:%d:%d", z.dst_offset, z.dst_start_month,
      dst_week_clamp(z.dst_start_week_of_month),
      monday_based_weekday(z.dst_start_day_of_week), hours_of(a), minutes_of(a),
      seconds_of(a), z.dst_stop_month, dst_week_clamp(z.dst_stop_week_of_month),
      monday_based_weekday(z.dst_stop_day_of_week), hours_of(b), minutes_of(b),
      seconds_of(b));
}

str spa_text(const zone& z) {
  const int a = z.dst_start_time, b = z.dst_stop_time;
  const int save = z.dst_offset / 3600;
  if (z.dst_start_day >= 1)
    return str::format("start=%d/%d/0/%d:%d;end=%d/%d/0/%d:%d;save=%d",
                       z.dst_start_month, z.dst_start_day, hours_of(a),
                       minutes_of(a), z.dst_stop_month, z.dst_stop_day,
                       hours_of(b), minutes_of(b), save);
  // The last week of the month is -1 in this notation, not 5 as in tarn_text; weekday 0 in the
  // form above marks a fixed date.
  auto week = [](int w) { return w > 5 ? -1 : w; };
  return str::format("start=%d/%d/%d/%d:%d;end=%d/%d/%d/%d:%d;save=%d",
                     z.dst_start_month, week(z.dst_start_week_of_month),
                     monday_based_weekday(z.dst_start_day_of_week), hours_of(a),
                     minutes_of(a), z.dst_stop_month,
                     week(z.dst_stop_week_of_month),
                     monday_based_weekday(z.dst_stop_day_of_week), hours_of(b),
                     minutes_of(b), save);
}

str ntp_address(const str& phone) {
  str port = get_setting(setting_ip_ntp_port);
  // Without a numeric port setting the phone is sent to the configured NTP host; with one, to this
  // machine's address as chosen for that phone.
  if (!port.is_number()) return get_setting(setting_ntp_host);
  str local = local_ip_for(phone);
  // 123 is the standard NTP port, so the address can go out without it.
  if (port.to_int() == 123) return ip_to_text(local, 0);
  str out = ip_to_text(local, local.length() == 16 ? 1 : 0);
  out += ':';
  out += port;
  return out;
}

// "enum DEFAULT zone=value ...": the value of the first word naming the zone
// (without case), else the default; decoded as form data.
str enum_choice(const str& zone_name, const str& parameter) {
  str chosen = parameter.field(1, ' ');
  // Field 0 is "enum" and field 1 the default, so the pairs begin at 2. The search ends at the
  // first empty word, hence two blanks in a row hide whatever follows them.
  for (int i = 2;; i++) {
    str word = parameter.field(i, ' ');
    if (word.empty()) break;
    int eq = word.find(str("="));
    if (eq < 0) continue;
    if (word.left(eq).equals_nocase(zone_name)) {
      chosen = word.substr(eq + 1);
      break;
    }
  }
  // Words are split at blanks, so a value that contains one has to be written encoded; it is
  // decoded only after the choice.
  return decode_form_data(chosen);
}

}  // namespace

// For notations that know weeks 1 to 5, where 5 stands for the last: 6 becomes 5.
int dst_week_clamp(int week) { return week < 6 ? week : 5; }

// Moves from a week that starts with Sunday as 1 to one with Monday as 1: 2 gives 1, 1 gives 7,
// and both 7 and 0 give 6.
int monday_based_weekday(int weekday) {
  return weekday < 2 ? weekday + 6 : weekday - 1;
}

str pnp_time_parameters(const str& zone_name, const str& parameter,
                        const str& address) {
  auto it = zone_map.find(zone_name);
  if (it == zone_map.end()) return str();
  const zone& z = it->second;
  // Names are compared in lower case, but enum_choice gets the original text so that its values
  // keep their case.
  str p = to_lower(parameter);
  const int offset = z.gmt_offset;
  const int whole_hours = offset / 3600;
  // The division truncates toward zero, so the minutes are taken from the absolute offset: -12600
  // gives -3 hours and 30 minutes.
  const int rest_minutes = (offset < 0 ? -offset : offset) % 3600 / 60;

  if (p == "ntp-adr") return ntp_address(address);
  if (p == "gmt-offset") return str(offset, 1);
  // The sign is the offset's own, so that -1800 reads "-0:30", not "0:30".
  const int abs_hours = whole_hours < 0 ? -whole_hours : whole_hours;
  if (p == "gmt-hourminute")
    return str(offset < 0 ? "-" : "") + str(abs_hours, 1) + ":" +
           two_digits(rest_minutes);
  // Pads the hours to two digits, unlike the form before: -12600 gives "GMT-03:30" here and
  // "-3:30" there.
  if (p == "gmt-string")
    return str(offset < 0 ? "GMT-" : "GMT+") + two_digits(abs_hours) + ":" +
           two_digits(rest_minutes);
  if (p == "dst-fixed") return str(z.dst_start_day >= 1 ? 1 : 0, 1);
  if (p == "dst-tarn") return z.dst_offset == 0 ? str() : tarn_text(z);
  if (p == "dst-spa") return z.dst_offset == 0 ? str() : spa_text(z);
  static const str start_prefix("dst-start-"), stop_prefix("dst-stop-");
  str out;
  // An unknown key after the prefix does not end the search; it may still be found in the zone's
  // extra entries.
  if (p.left(start_prefix.length()) == start_prefix &&
      rule_value(p.substr(start_prefix.length()),
                 {z.dst_start_month, z.dst_start_day, z.dst_start_day_of_week,
                  z.dst_start_week_of_month, z.dst_start_time},
                 out))
    return out;
  if (p.left(stop_prefix.length()) == stop_prefix &&
      rule_value(p.substr(stop_prefix.length()),
                 {z.dst_stop_month, z.dst_stop_day, z.dst_stop_day_of_week,
                  z.dst_stop_week_of_month, z.dst_stop_time},
                 out))
    return out;

  str first = p.field(0, ' ');
  if (first == "dst-enable") {
    // A zone without daylight saving gives "0" even when the parameter names its own word for
    // "on"; otherwise that word is returned, or "1" without one.
    if (z.dst_offset == 0) return str("0");
    str second = p.field(1, ' ');
    return second.empty() ? str("1") : second;
  }
  // The number after the name is a base to which the hours are added: "gmt-hour 12" at -18000
  // gives 7.
  if (first == "gmt-hour")
    return str(p.field(1, ' ').to_int() + whole_hours, 1);
  if (first == "gmt-hour-m3") return str(gmt_hour_m3(offset), 1);
  if (first == "enum") return enum_choice(zone_name, parameter);

  // Looked up by the whole lower-case parameter, arguments included, so a key with capitals would
  // not be found.
  auto extra = z.extra.find(p);
  return extra == z.extra.end() ? str() : extra->second;
}
