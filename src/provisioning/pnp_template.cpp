#include "provisioning/pnp_template.h"

#include <set>

#include "callcontrol/extension_settings.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "foundation/braces.h"
#include "foundation/form_data.h"
#include "foundation/log.h"
#include "foundation/xml.h"
#include "provisioning/button_profiles.h"
#include "provisioning/plug_and_play.h"
#include "provisioning/pnp_values.h"

namespace {

const str c_xml("xml");
const str c_loop_end("loop-end");
const str c_adrbook_end("adrbook-end");
constexpr int default_first = 1;
constexpr int default_last = 9999;

// One call of the processor: a file, a loop body or an included value.
struct pnp_call {
  const str& entry;
  const str& encoding;
  const std::vector<int>& accounts;
  const std::map<str, str>& variables;
  int counter;
  pnp_work& work;
  int depth;
  bool output = true;
  str out;
  str rest;
  int account() const { return accounts.empty() ? 0 : accounts.front(); }
  void append(const str& text) {
    if (!output) return;
    out += text;
    if (out.length() > pnp_work_limit) work.too_big = true;
  }
};

str run(const str& text, const str& entry, const str& encoding,
        const std::vector<int>& accounts, const std::map<str, str>& variables,
        int counter, pnp_work& work, int depth);

// The type of button number of the account's profile: the last buttons row
// of that number in the profile, the profile being of the account's domain.
std::vector<int> counting_buttons(int account, const str& number) {
  std::vector<int> found;
  int profile = button_profile_of(account);
  int domain = user_domain(account);
  for (int row : buttons.select(col_number, number, table::all, 0, false)) {
    int p = buttons.get(row, col_profile).to_int();
    if (p == profile && button_lists.get(p, col_domain).to_int() == domain)
      found.push_back(row);
  }
  return found;
}

str button_type(int account, const str& number) {
  std::vector<int> rows = counting_buttons(account, number);
  return rows.empty() ? str() : buttons.get(rows.back(), col_type);
}

void conditional(pnp_call& call, const str& name, const str& content) {
  str a1 = content.field(1, ' '), a2 = content.field(2, ' ');
  if (name == "fi_gt" || name == "fi_parm") {
    call.output = true;
  } else if (name == "if_gt") {
    int row = pnp_parameter_row(a1);
    if (!row) {
      log_missing_parameter(a1);
      call.output = false;
    } else if (pnp_parms.get(row, col_value).to_int() <= a2.to_int()) {
      call.output = false;
    }
  } else if (name == "if_parm") {
    auto it = call.variables.find(a1);
    str value = it == call.variables.end() ? str() : it->second;
    bool holds = a2.empty() ? value.empty() : value == a2;
    if (!holds) call.output = false;
  } else if (call.account()) {
    if (name == "fi_button" || name == "fin_button") {
      call.output = true;
      return;
    }
    str type = button_type(call.account(), a1);
    bool has = !type.empty() && (a2.empty() || type != a2);
    if (name == "if_button" ? !has : has) call.output = false;
  }
}

str enum_lookup(int account, const str& scope, const str& name) {
  int domain = user_domain(account);
  if (scope == "extension") {
    if (name == "lang_web") return user_language(account);
    if (name == "lang_audio") return account_audio_language(account, domain);
    return get_extension_setting(account, name);
  }
  if (name == "lang_web") return domain_language(domain);
  if (name == "lang_audio") return domain_audio_language(domain);
  if (name == "lang_tones") return domain_tone_language(domain);
  return domains.get(domain, name);
}

void enumeration(pnp_call& call, const str& content) {
  int account = call.account();
  if (!call.output || !account) return;
  str scope = to_lower(content.field(1, ' '));
  if (scope != "extension" && scope != "domain") return;
  str value = enum_lookup(account, scope, to_lower(content.field(2, ' ')));
  str pairs = content.field_rest(4, ' ');
  for (int i = 0;; ++i) {
    str pair = pairs.word(i, str::space);
    if (pair.empty()) break;
    if (decode_form_data(pair.word(0, str("="))) != value) continue;
    call.append(
        pnp_encode(decode_form_data(pair.word(1, str("="))), call.encoding));
    return;
  }
  call.append(pnp_encode(content.field(3, ' '), call.encoding));
}

void button_enumeration(pnp_call& call, const str& content) {
  int account = call.account();
  if (!call.output || !account) return;
  str result = decode_form_data(content.field(2, ' '));
  for (int row : counting_buttons(account, content.field(1, ' '))) {
    str type = buttons.get(row, col_type);
    for (int i = 3;; ++i) {
      str pair = content.field(i, ' ');
      if (pair.empty()) break;
      if (pair.word(0, str("=")) != type) continue;
      result = decode_form_data(pair.word(1, str("=")));
      break;
    }
  }
  call.append(result);
}

// The rows of the address book the accounts see: their domain's shared
// entries and their own, ascending, each once.
std::vector<int> adrbook_rows(const std::vector<int>& accounts) {
  std::set<int> rows;
  for (int account : accounts) {
    str domain(user_domain(account), 1), user(account, 1);
    for (int row : adrbook.select(col_domain, domain, table::all, 0, false)) {
      str owner = adrbook.get(row, col_user);
      if (owner.empty() || owner == user) rows.insert(row);
    }
  }
  return std::vector<int>(rows.begin(), rows.end());
}

void loop(pnp_call& call, const str& content, const str& after, bool book) {
  const str& end = book ? c_adrbook_end : c_loop_end;
  str body, scan = after, before, inner, behind;
  call.rest = after;
  while (find_placeholder(scan, before, inner, behind)) {
    body += before;
    scan = behind;
    if (inner == end) break;
    body += "{";
    body += inner;
    body += "}";
  }
  call.rest = scan;
  str a1 = content.field(1, ' '), a2 = content.field(2, ' ');
  int first = a1.empty() ? default_first : a1.to_int();
  int last = a2.empty() ? default_last : a2.to_int();
  std::vector<int> items = book ? adrbook_rows(call.accounts) : call.accounts;
  call.counter = 0;
  for (int item : items) {
    if (!call.output || call.work.too_big) continue;
    int number = call.counter + first;
    if (number >= last) break;
    std::vector<int> one{item};
    call.append(run(body, call.entry, call.encoding, one, call.variables,
                    number, call.work, call.depth));
    ++call.counter;
  }
}

void include_parameter(pnp_call& call, const str& name) {
  if (!call.output) return;
  if (call.depth + 1 > pnp_include_depth) {
    if (!call.work.nested_logged && log_enabled(log_tftp, 5))
      log_write(log_tftp, 5,
                str::format("PnP parameter %s nested too deeply", &name),
                str::null);
    call.work.nested_logged = true;
    return;
  }
  int row = pnp_parameter_row(name);
  if (!row) {
    log_missing_parameter(name);
    return;
  }
  call.append(run(pnp_parms.get(row, col_value), call.entry, call.encoding,
                  call.accounts, call.variables, 0, call.work, call.depth + 1));
}

bool is_conditional(const str& name) {
  static const char* const names[] = {"if_gt",      "fi_gt",     "if_parm",
                                      "fi_parm",    "if_button", "fi_button",
                                      "ifn_button", "fin_button"};
  for (const char* n : names)
    if (name == n) return true;
  return false;
}

// One placeholder; the loops also move call.rest behind their end.
void handle(pnp_call& call, const str& content, const str& after) {
  str name = to_lower(content.field(0, ' '));
  if (name == "loop-start" || name == "adrbook-start") {
    loop(call, content, after, name == "adrbook-start");
  } else if (name == "loop-count" || name == "lc") {
    call.append(str(call.counter + content.field(1, ' ').to_int(), 1));
  } else if (is_conditional(name)) {
    conditional(call, name, content);
  } else if (name == "enum") {
    enumeration(call, content);
  } else if (name == "enum_button") {
    button_enumeration(call, content);
  } else if (name == "parameter") {
    include_parameter(call, content.field(1, ' '));
  } else if (call.output) {
    pnp_scope scope{call.encoding, call.accounts, call.variables, call.work};
    str value;
    if (pnp_named_value(scope, name, content, value)) call.append(value);
  }
}

str run(const str& text, const str& entry, const str& encoding,
        const std::vector<int>& accounts, const std::map<str, str>& variables,
        int counter, pnp_work& work, int depth) {
  work.processed += text.length() + 1;
  if (work.processed > pnp_work_limit) work.too_big = true;
  pnp_call call{entry, encoding, accounts, variables, counter,
                work,  depth,    true,     str(),     text};
  str before, content, after;
  while (!work.too_big && find_placeholder(call.rest, before, content, after)) {
    call.append(before);
    call.rest = after;
    handle(call, content, after);
  }
  if (work.too_big) return str();
  call.append(call.rest);
  return call.out;
}

}  // namespace

str pnp_encode(const str& value, const str& encoding) {
  return encoding == c_xml ? xml_escape(value) : value;
}

str pnp_template(const str& text, const str& entry, const str& encoding,
                 const std::vector<int>& accounts,
                 const std::map<str, str>& variables, int counter,
                 pnp_work& work) {
  if (!pnp_entries.count(entry)) return str();
  str out = run(text, entry, encoding, accounts, variables, counter, work, 0);
  if (!work.too_big) return out;
  if (log_enabled(log_tftp, 3))
    log_write(log_tftp, 3, str::format("PnP file %s too big", &entry),
              str::null);
  return str();
}

str pnp_template(const str& text, const str& entry, const str& encoding,
                 const std::vector<int>& accounts,
                 const std::map<str, str>& variables, int counter) {
  pnp_work work;
  return pnp_template(text, entry, encoding, accounts, variables, counter,
                      work);
}
