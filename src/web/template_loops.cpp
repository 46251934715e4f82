#include "web/template_loops.h"

#include "config/account_lookups.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "config/time_zones.h"
#include "foundation/log.h"
#include "sip/name_addr.h"
#include "web/http_request.h"
#include "web/local_time.h"
#include "web/template_expander.h"

namespace {

constexpr int missed_rows = 25;
constexpr int adrbook_default_count = 20;

str keypad_of(const str& name, int length) {
  return keypad_digits(name.left(length));
}

bool names_match(const str& first, const str& last, const str& digits) {
  int l = digits.length();
  return keypad_of(first, l) == digits || keypad_of(last, l) == digits;
}

str full_name(const str& first, const str& last) {
  if (first.empty() || last.empty()) return first.empty() ? last : first;
  str s = first;
  s += ' ';
  s += last;
  return s;
}

str sort_key(const adrbook_match& m) {
  return str::format("%s %s %s", &m.last_name, &m.first_name, &m.number);
}

void missed_loop(http_request& request, const str& body, const str& page) {
  http_session& session = request.session->second;
  str account = session.variable(str("id"));
  str zone = account_time_zone(account.to_int());
  row_set rows = cdr.select(col_tu, account, missed_rows, 0, true);
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    name_addr from(cdr.get(*it, col_f));
    str user = from.get_uri().user();
    str display = from.display_name();
    session.variable(str("name")) = display.empty() ? user : display;
    session.variable(str("number")) = user;
    session.variable(str("time")) =
        format_local_time(cdr.get(*it, col_ts), zone).field_rest(1, '/');
    expand_template(request, body, page);
    if (request.status != 200) return;
  }
}

void adrbook_loop(http_request& request, int count, const str& body,
                  const str& page) {
  http_session& session = request.session->second;
  str digits = session.arguments[str("match")];
  if (count <= 0) count = adrbook_default_count;
  int account = session.variable_int(str("id"));
  str domain(user_domain(account), 1);
  adrbook_matches matches;
  collect_adrbook_matches(matches,
                          adrbook.select2(col_domain, domain, col_user, str(),
                                          table::all, 0, false),
                          digits, count);
  collect_adrbook_matches(
      matches, adrbook.select(col_user, str(account, 1), table::all, 0, false),
      digits, count);
  for (int u : users.select2(col_domain, domain, col_type, t_extensions,
                             table::all, 0, false)) {
    int row = users.get(u, col_id).to_int();
    adrbook_match m;
    m.first_name = extensions.get(row, col_first_name);
    m.last_name = extensions.get(row, col_display_name);
    if (m.first_name.empty() && m.last_name.empty()) continue;
    if (!names_match(m.first_name, m.last_name, digits)) continue;
    m.name = full_name(m.first_name, m.last_name);
    m.number = user_alias_name(u);
    m.display = m.number;
    matches[sort_key(m)] = m;
  }
  int shown = 0;
  for (auto& entry : matches) {
    if (shown++ >= count) break;
    const adrbook_match& m = entry.second;
    session.variable(str("first_name")) = m.first_name;
    session.variable(str("last_name")) = m.last_name;
    session.variable(str("name")) = m.name;
    session.variable(str("number")) = m.number;
    session.variable(str("display")) = m.display;
    expand_template(request, body, page);
    if (request.status != 200) return;
  }
}

bool setting_is(int index, const char* value) {
  return get_setting(index) == value;
}

bool level_is(http_request& request, int level) {
  return request.has_session() && request.session->second.level == level;
}

}  // namespace

str keypad_digits(const str& text) {
  static const char keys[] = "22233344455566677778889999";
  str out;
  for (int i = 0; i < text.length(); ++i) {
    int c = text[i] | 0x20;  // lower case for letters
    bool letter = (text[i] >= 'A' && text[i] <= 'Z') ||
                  (text[i] >= 'a' && text[i] <= 'z');
    out += letter ? keys[c - 'a'] : '0';
  }
  return out;
}

void collect_adrbook_matches(adrbook_matches& matches, const row_set& rows,
                             const str& digits, int limit) {
  for (int row : rows) {
    if (limit <= 0) return;
    adrbook_match m;
    m.first_name = adrbook.get(row, col_first);
    m.last_name = adrbook.get(row, col_name);
    if (m.first_name.empty() && m.last_name.empty()) continue;
    if (!names_match(m.first_name, m.last_name, digits)) continue;
    m.number = adrbook.get(row, col_number);
    if (m.number.empty()) continue;
    m.name = full_name(m.first_name, m.last_name);
    m.display = adrbook.get(row, col_display_number);
    matches[sort_key(m)] = m;
    --limit;
  }
}

void run_template_loop(http_request& request, const str& arguments,
                       const str& body, const str& page) {
  if (!request.has_session()) return;
  str type = arguments.field(0, ' ');
  if (type == "missed") {
    missed_loop(request, body, page);
  } else if (type == "adrbook") {
    adrbook_loop(request, arguments.field(1, ' ').to_int(), body, page);
  } else if (log_enabled(log_web, 3)) {
    log_write(log_web, 3, str::format("Unknown loop type %s", &type),
              str::null);
  }
}

bool evaluate_condition(http_request& request, const str& condition) {
  bool root = level_is(request, level_system_admin);
  if (condition == "root") return root;
  if (condition == "localhost")
    return domains.size() == 1 &&
           domain_alias.find(col_name, str("localhost")) == 0;
  if (condition == "oem")
    return get_setting(setting_index(str("oem_lock"))) != "true";
  if (condition == "email_global")
    return !setting_is(setting_email_global, "true");
  if (condition == "passedit")
    return !setting_is(setting_perm_sip_pass, "false") ||
           (request.has_session() &&
            request.session->second.level != level_user);
  if (condition == "trunks")
    return !setting_is(setting_trunk_dom_admin, "false") || root;
  if (condition == "dialplans")
    return !setting_is(setting_dp_dom_admin, "false") || root;
  if (condition == "accounts")
    return !setting_is(setting_ac_dom_admin, "false") || root;
  return condition == "linux" || condition == "filelog";
}
