// Automatic recording of answered calls, client matter codes and the
// callers that agent groups file in the address book.
#include "callcontrol/call_recording.h"

#include <ctime>

#include "bus/recording_messages.h"
#include "callcontrol/calls.h"
#include "callcontrol/client_matter_code.h"
#include "config/account_lookups.h"
#include "config/global_number.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "config/time_zones.h"
#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/text_util.h"
#include "foundation/timezone.h"
#include "sip/name_addr.h"

namespace {

const str tape_recording("tape");
const str cmc_placeholder("%cmc%");
constexpr int max_cmc_width = 32;
constexpr int cmc_random_draws = 20;
constexpr unsigned seconds_per_day = 86400;

// A value from the call inserted into a file name: letters, digits, "+",
// "-", "_", "@" and "." stay; any other byte, and a leading ".", become "_".
str file_name_part(const str& value) {
  str out;
  for (int i = 0; i < value.length(); i++) {
    unsigned char c = value[i];
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '_' ||
                c == '@' || (c == '.' && i > 0);
    out += keep ? char(c) : '_';
  }
  return out;
}

// The local date YYYYMMDD and time HHMMSS of the moment in the zone (UTC
// when no zone is known at all).
void local_stamp(time_t when, const str& zone_name, str& date, str& clock) {
  int offset = 0, year = 0, weekday = 0, month = 0, day = 0, hour = 0,
      minute = 0, second = 0;
  zone_local_time(unsigned(when), zone_name, offset, year, weekday, month, day,
                  hour, minute, second);
  if (!year) {
    struct tm utc;
    gmtime_r(&when, &utc);
    year = utc.tm_year + 1900;
    month = utc.tm_mon + 1;
    day = utc.tm_mday;
    hour = utc.tm_hour;
    minute = utc.tm_min;
    second = utc.tm_sec;
  }
  date = str(year, 4) + str(month, 2) + str(day, 2);
  clock = str(hour, 2) + str(minute, 2) + str(second, 2);
}

const table& account_table(int account) {
  str type = users.get(account, col_type);
  if (type == t_acds) return acds;
  if (type == t_hunts) return hunts;
  return extensions;
}

}  // namespace

str recording_file_name(const str& pattern, int account, const str& direction,
                        const str& other_party, const str& zone_name,
                        const str& cmc, const str& call_id) {
  str date, time;  // one instant
  local_stamp(now_seconds(), zone_name, date, time);
  str out;
  for (int i = 0; i < pattern.length(); i++) {
    char c = char(pattern[i]);
    if (c != '$') {
      out += c;
      continue;
    }
    if (++i >= pattern.length()) break;
    char code = char(pattern[i]);
    if (code >= 'A' && code <= 'Z') code = char(code - 'A' + 'a');
    switch (code) {
      case '$': out += '$'; break;
      case 'r': out += "recordings"; break;
      case 'i': out += file_name_part(direction); break;
      case 'u': out += file_name_part(user_alias_name(account)); break;
      case 'n': out += file_name_part(other_party); break;
      case 'm': out += file_name_part(domain_name(user_domain(account))); break;
      case 'd': out += date; break;
      case 't': out += time; break;
      case 'c':
        out += cmc.empty() ? cmc_placeholder : file_name_part(cmc);
        break;
      case 'l': out += file_name_part(call_id); break;
      default: break;
    }
  }
  return out;
}

void start_call_recording(int row, int account, const str& direction,
                          const str& account_column, const str& domain_column,
                          const str& other_party) {
  if (!calls.row_exists(row) || !calls.get(row, col_rec).empty()) return;
  const table& kind = account_table(account);
  str value = kind.get(users.get(account, col_id).to_int(), account_column);
  if (value.empty()) {
    if (domains.get(user_domain(account), domain_column) != str::t) return;
  } else if (value == str::f) {
    return;
  }
  str pattern = get_setting(setting_record_location);
  if (pattern.empty()) return;
  bool compress = get_setting(setting_record_compress) != str::f;
  str id = calls.get(row, col_id);
  str zone = is_extension_account(account)
                 ? account_time_zone(account)
                 : domain_time_zone(user_domain(account));
  str file = recording_file_name(pattern, account, direction, other_party, zone,
                                 calls.get(row, col_cmc), id);
  send_set_recording(id, tape_recording, file, compress);
  calls.set(row, col_rec, file, true, false);
  int w = wipers.new_row(false);
  wipers.set(w, col_name, file, false, false);
  wipers.set(w, col_info, id, false, false);
  wipers.set(w, col_context, str("record"), true, false);
}

void call_set_cmc(int row, const str& code) {
  if (!client_matter_code_valid(code)) {
    str id = calls.get(row, col_id);
    if (log_enabled(log_app, 4))
      log_write(log_app, 4,
                str::format("CMC: Ignoring client matter code of call %s that "
                            "is not 1 to 32 letters, digits, - or _",
                            &id),
                str::null);
    return;
  }
  int primary = call_find_primary(row);
  if (!primary) primary = row;
  if (!calls.row_exists(primary)) return;
  calls.set(primary, col_cmc, code, true, false);
  str rec = calls.get(primary, col_rec);
  int at = rec.find(cmc_placeholder);
  if (at < 0) return;
  str file = rec.left(at) + code + rec.substr(at + cmc_placeholder.length());
  send_change_record_filename(calls.get(primary, col_id), tape_recording, file);
}

str assign_call_cmc(int row, int domain, const str& rule) {
  if (rule.empty()) return str();
  int width = rule.substr(1).to_int();
  if (width > max_cmc_width) width = max_cmc_width;
  if (width < 0) width = 0;
  str code;
  char kind = char(rule[0]);
  if (kind == 'R') {
    for (int draw = 0; draw < cmc_random_draws; draw++) {
      code = str();
      for (int i = 0; i < width; i++) code += char('0' + random32() % 10);
      if (!adrbook.find2(col_cmc, code, col_domain, str(domain, 1))) break;
    }
  } else if (kind == 'A') {
    int next = domains.get(domain, col_last_cmc).to_int() + 1;
    code = str(next, width);
    domains.set(domain, col_last_cmc, code, true, false);
  } else {
    return str();
  }
  if (!code.empty()) call_set_cmc(row, code);
  return code;
}

int adrbook_add_caller(int row, int account, int domain, int days) {
  name_addr from(calls.get(row, col_from));
  const uri& u = from.get_uri();
  if (!u.param(str("user")).equals_nocase("phone") || u.user().empty())
    return 0;
  str number = to_global_number(domain, u.user());
  str user = account ? str(account, 1) : str();
  int found = adrbook.find3(col_number, number, col_domain, str(domain, 1),
                            col_user, user);
  if (found) return found;
  str expires;
  if (days > 0) {
    str clock;
    local_stamp(now_seconds() + time_t(days) * seconds_per_day,
                default_time_zone(), expires, clock);
  }
  int entry = adrbook.new_row(false);
  adrbook.set(entry, col_domain, str(domain, 1), false, false);
  if (account) adrbook.set(entry, col_user, user, false, false);
  adrbook.set(entry, col_number, number, false, false);
  adrbook.set(entry, col_display_number, u.user(), false, false);
  adrbook.set(entry, col_expires, expires, true, false);
  return entry;
}
