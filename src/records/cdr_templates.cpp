#include "records/cdr_templates.h"

#include "config/account_lookups.h"
#include "config/schema.h"
#include "config/settings.h"
#include "config/time_zones.h"
#include "foundation/clock.h"
#include "foundation/date_text.h"
#include "foundation/timezone.h"
#include "sip/name_addr.h"

namespace {

constexpr int setting_mysql_table_name = 147;
constexpr int setting_cdr_field_seperator = 149;
constexpr int setting_cdr_format = 155;

enum field_kind {
  f_dollar,
  f_call_id,
  f_call_type,
  f_domain,
  f_lang,
  f_from,
  f_to,
  f_calling,
  f_called,
  f_ivr_user,
  f_orig_trunk,
  f_dest_trunk,
  f_account,
  f_redirect_dest,
  f_start_time,
  f_talk,
  f_ring,
  f_hold,
  f_wait,
  f_cmc,
  f_record_location,
  f_start_date_time,
  f_date,
  f_time,
  f_extension,
  f_direction,
  f_remote_call_id,
  f_duration,
  f_extn_duration,
};

struct field_def {
  char letter;  // 0: reachable by name only
  const char* name;
  field_kind kind;
  bool width;  // whether an item's width applies
};

const field_def fields[] = {
    {'$', "$", f_dollar, false},
    {'i', "call_id", f_call_id, true},
    {'v', "call_type", f_call_type, true},
    {'m', "domain", f_domain, true},
    {'l', "lang", f_lang, true},
    {'f', "sip_from", f_from, true},
    {'t', "sip_to", f_to, true},
    {'F', "calling", f_calling, true},
    {'T', "called", f_called, true},
    {'I', "ivr_user", f_ivr_user, true},
    {'x', "orig_trunk", f_orig_trunk, true},
    {'y', "dest_trunk", f_dest_trunk, true},
    {'R', "account", f_account, true},
    {'r', "redirect_dest", f_redirect_dest, true},
    {'S', "start_time", f_start_time, true},
    {'C', "talk_duration", f_talk, true},
    {'A', "ring_duration", f_ring, true},
    {'E', "hold_duration", f_hold, true},
    {'W', "wait_duration", f_wait, true},
    {'M', "cmc", f_cmc, true},
    {0, "record_location", f_record_location, true},
    {'w', "start_date_time", f_start_date_time, false},
    {'b', "date", f_date, false},
    {'B', "time", f_time, false},
    {'e', "extension", f_extension, true},
    {'o', "direction", f_direction, true},
    {'c', "remote_call_id", f_remote_call_id, true},
    {'d', "duration", f_duration, true},
    {'s', "extn_duration", f_extn_duration, true},
};

const field_def* field_by_letter(unsigned char c) {
  if (c == 0) return nullptr;
  for (const field_def& f : fields)
    if (f.letter == static_cast<char>(c)) return &f;
  return nullptr;
}

const field_def* field_by_name(const str& name) {
  if (name.empty()) return nullptr;
  for (const field_def& f : fields)
    if (name == f.name) return &f;
  return nullptr;
}

// An account as alias@domain; empty for an empty or unknown account.
str account_text(const str& account) {
  if (account.empty()) return str::null;
  int a = account.to_int();
  if (user_alias_name(a).empty()) return str::null;
  return user_at_domain(a);
}

str trunk_name(const str& trunk) {
  if (trunk.empty()) return str::null;
  return trunks.get(trunk.to_int(), col_name);
}

str uri_user(const str& header) {
  name_addr a(header);
  return a.get_uri().user();
}

// Local date and time of the time stamp's whole seconds in the system zone.
str local_time(const str& timestamp, field_kind kind) {
  int offset = 0, year = 1970, weekday = 0, month = 1, day = 1, hour = 0,
      minute = 0, second = 0;
  zone_local_time(timestamp.to_unsigned(), default_time_zone(), offset, year,
                  weekday, month, day, hour, minute, second);
  if (kind == f_date) return str::format("%04d%02d%02d", year, month, day);
  if (kind == f_time) return str::format("%02d%02d%02d", hour, minute, second);
  return str::format("%04d%02d%02d%02d%02d%02d", year, month, day, hour, minute,
                     second);
}

str field_value(field_kind kind, const cdr_values& v) {
  switch (kind) {
    case f_dollar: return str("$");
    case f_call_id: return v.call_id;
    case f_call_type: return v.type;
    case f_domain: return domain_name(v.domain.to_int());
    case f_lang: return v.lang;
    case f_from: return v.from;
    case f_to: return v.to;
    case f_calling: return account_text(v.account);
    case f_called: return account_text(v.other_account);
    case f_ivr_user: return account_text(v.service_account);
    case f_orig_trunk: return trunk_name(v.trunk);
    case f_dest_trunk: return trunk_name(v.other_trunk);
    case f_account: return account_text(v.charged_account);
    case f_redirect_dest: return v.charged_number;
    case f_start_time: return v.timestamp;
    case f_talk: return v.talk;
    case f_ring: return v.ring;
    case f_hold: return v.hold;
    case f_wait: return v.wait;
    case f_cmc: return v.cmc;
    case f_record_location: return v.rec;
    case f_start_date_time:
    case f_date:
    case f_time: return local_time(v.timestamp, kind);
    case f_extension: {
      str e;
      if (!v.account.empty()) e = user_alias_name(v.account.to_int());
      if (e.empty() && !v.other_account.empty())
        e = user_alias_name(v.other_account.to_int());
      return e;
    }
    case f_direction:
      if (!v.account.empty()) return str("O");
      if (!v.other_account.empty()) return str("I");
      return str::null;
    case f_remote_call_id:
      if (!v.account.empty()) return uri_user(v.to);
      if (!v.other_account.empty()) return uri_user(v.from);
      return str::null;
    case f_duration: return str(v.talk.to_int(), 1);
    case f_extn_duration: return str(v.talk.to_int() - v.hold.to_int(), 1);
  }
  return str::null;
}

// One item of a template: the literal text before it, its field (null when
// the item yields nothing) and its width.
struct template_item {
  str literal;
  const field_def* field = nullptr;
  int width = 0;
};

// Cuts the next item off the template; false when it holds no "$" (the
// remaining text is then the literal).
bool next_item(str& rest, template_item& item) {
  int dollar = -1;
  for (int i = 0; i < rest.length(); ++i)
    if (rest[i] == '$') {
      dollar = i;
      break;
    }
  if (dollar < 0) return false;
  item.literal = rest.left(dollar);
  item.field = nullptr;
  item.width = 0;
  int p = dollar + 1;
  int64_t width = 0;
  while (rest[p] >= '0' && rest[p] <= '9' && p < rest.length()) {
    width = width * 10 + (rest[p] - '0');
    if (width > 1000000) width = 1000000;
    ++p;
  }
  item.width = static_cast<int>(width);
  if (p >= rest.length()) {
    rest = str::null;
    return true;
  }
  if (rest[p] == '(') {
    int close = -1;
    for (int i = p + 1; i < rest.length(); ++i)
      if (rest[i] == ')') {
        close = i;
        break;
      }
    if (close < 0) {
      rest = rest.substr(p + 1);
      return true;
    }
    item.field = field_by_name(rest.substr(p + 1, close - p - 1));
    rest = rest.substr(close + 1);
    return true;
  }
  item.field = field_by_letter(rest[p]);
  rest = rest.substr(p + 1);
  return true;
}

str item_value(const template_item& item, const cdr_values& v, bool pad) {
  if (!item.field) return str::null;
  str value = field_value(item.field->kind, v);
  if (pad && item.field->width) value = cdr_pad_field(value, item.width);
  return value;
}

bool ends_with(const str& text, const str& tail) {
  int n = tail.length();
  return n > 0 && text.length() >= n && text.right(n) == tail;
}

bool needs_csv_quotes(const str& value, const str& separator) {
  if (!separator.empty() && value.find(separator) >= 0) return true;
  return value.contains('"') || value.contains('\r') || value.contains('\n');
}

str csv_value(const str& value, const str& separator) {
  if (!needs_csv_quotes(value, separator)) return value;
  str out("\"");
  for (int i = 0; i < value.length(); ++i) {
    char c = static_cast<char>(value[i]);
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace

str cdr_pad_field(const str& value, int n) {
  if (n <= 0) return value;
  int len = value.length();
  if (len > n) return value.right(n);
  if (len == n) return value;
  return str(' ', n - len) + value;
}

str cdr_expand_line(const str& format, const cdr_values& v) {
  str rest = format;
  str out;
  template_item item;
  while (next_item(rest, item)) {
    out += item.literal;
    out += item_value(item, v, true);
  }
  out += rest;
  return out;
}

str cdr_expand_fields(const str& format, const str& separator,
                      const cdr_values& v) {
  str rest = format;
  str out;
  template_item item;
  bool any = false;
  while (next_item(rest, item)) {
    out += csv_value(item_value(item, v, true), separator);
    out += separator;
    any = true;
  }
  if (any && ends_with(out, separator))
    out = out.left(out.length() - separator.length());
  out += str::crlf;
  return out;
}

str cdr_expand_fields(const cdr_values& v) {
  return cdr_expand_fields(get_setting(setting_cdr_format),
                           get_setting(setting_cdr_field_seperator), v);
}

str cdr_sql_escape(const str& value) {
  str out;
  for (int i = 0; i < value.length(); ++i) {
    char c = static_cast<char>(value[i]);
    if (c == '\\')
      out += "\\\\";
    else if (c == '\'')
      out += "''";
    else if (c == 0)
      out += "\\0";
    else
      out += c;
  }
  return out;
}

str cdr_sql_insert(const str& format, const str& table_name,
                   const cdr_values& v) {
  str rest = format;
  str columns, values;
  template_item item;
  while (next_item(rest, item)) {
    if (!item.field || item.field->kind == f_dollar) continue;
    columns += '`';
    columns += item.field->name;
    columns += "`,";
    values += '\'';
    values += cdr_sql_escape(field_value(item.field->kind, v));
    values += "',";
  }
  if (!columns.empty()) columns = columns.left(columns.length() - 1);
  if (!values.empty()) values = values.left(values.length() - 1);
  return str::format("INSERT INTO %s (%s) VALUES (%s)", &table_name, &columns,
                     &values);
}

str cdr_sql_insert(const cdr_values& v) {
  return cdr_sql_insert(get_setting(setting_cdr_format),
                        get_setting(setting_mysql_table_name), v);
}

str cdr_file_path(const str& format, int domain, const str& zone,
                  bool& refused) {
  refused = false;
  str out;
  str time_text;  // taken once, at the first date or hour item
  for (int i = 0; i < format.length(); ++i) {
    char c = static_cast<char>(format[i]);
    if (c != '$') {
      out += c;
      continue;
    }
    if (++i >= format.length()) break;
    char x = static_cast<char>(format[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    switch (x) {
      case '$': out += '$'; break;
      case 'c': out += "cdr"; break;
      case 'm': {
        str name = domain_name(domain);
        if (name.contains('/') || name.contains('\\') || name.contains(0) ||
            name.find(str("..")) >= 0)
          refused = true;
        out += name;
        break;
      }
      case 'd':
      case 'h':
        if (time_text.empty())
          time_text =
              zone_time_text(static_cast<unsigned>(now_seconds()), zone);
        if (x == 'd') {
          out += time_text.word(0, str::space);
          out += time_text.word(1, str::space);
          out += time_text.word(2, str::space);
        } else {
          out += time_text.word(3, str::space).left(2);
        }
        break;
      default: break;
    }
  }
  return out;
}

str cdr_file_path(const str& format, int domain, const str& zone) {
  bool refused = false;
  return cdr_file_path(format, domain, zone, refused);
}
