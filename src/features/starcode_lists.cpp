// The white and black list codes and the redirection of attendants, hunt
// groups and agent queues into night service.
#include "callcontrol/permission_lists.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "features/feature_calls.h"
#include "foundation/log.h"
#include "sip/name_addr.h"

namespace {

constexpr int min_number_length = 3;
const str blanks(" \t\r\n");
const str night_always("#t");

// A last caller that can be listed: an account of its host's domain, or a
// number of three or more digits with an optional leading "+".
bool listable(const name_addr& from) {
  const uri& u = from.get_uri();
  str user = u.user();
  int d = find_domain(u.host());
  if (d && !user.empty() && find_account(d, user, false)) return true;
  if (user.length() < min_number_length) return false;
  for (int i = 0; i < user.length(); i++) {
    char c = char(user[i]);
    if (c == '+' && i == 0) continue;
    if (c < '0' || c > '9') return false;
  }
  return true;
}

str first_word(const str& text) { return text.word(0, blanks); }
str rest_words(const str& text) { return text.words_from(1, blanks); }

void note(const char* format, const str& a, const str& b, const str& c) {
  if (log_enabled(log_app, 6))
    log_write(log_app, 6, str::format(format, &a, &b, &c), str::null);
}

}  // namespace

bool starcode_call::list_last_caller(int caller, const str& type) {
  row_set last = cdr.select(col_tu, str(caller, 1), 1, 0, true);
  if (last.empty()) return false;
  name_addr from(cdr.get(*last.begin(), col_f));
  if (!listable(from)) return false;
  str number = from.get_uri().user();
  ivr_var1 = number;
  str user(caller, 1);
  int entry = adrbook.find2(col_number, number, col_user, user);
  if (entry) {
    adrbook.set(entry, col_type, type, true, true);
    return true;
  }
  entry = adrbook.new_row(false);
  if (!entry) return true;
  adrbook.set(entry, col_domain, str(user_domain(caller), 1), false, false);
  adrbook.set(entry, col_user, user, false, false);
  adrbook.set(entry, col_number, number, false, false);
  adrbook.set(entry, col_display_number, number, false, false);
  adrbook.set(entry, col_type, type, false, false);
  adrbook.save_row(entry, true);
  return true;
}

bool set_redirection(int domain, int caller, int target, table& t,
                     const str& flag_column, const str& night_column,
                     const str& value) {
  if (!account_in_list(caller, target, col_predir)) return false;
  int row = users.get(target, col_id).to_int();
  str flag = t.get(row, flag_column);
  str night = t.get(row, night_column);
  str alias = user_alias_name(target);
  str domain_text = domain_name(domain);
  bool redirected = to_lower(first_word(flag)) == night_always;
  if (value.empty()) {
    if (!redirected) return true;
    note("Clearing redirection for %s in domain %s", alias, domain_text, str());
    t.set(row, flag_column, rest_words(flag), false, false);
    t.set(row, night_column, rest_words(night), false, false);
    t.save_row(row, true);
    return true;
  }
  if (!redirected) {
    note("Setting redirection for %s in domain %s to %s", alias, domain_text,
         value);
    t.set(row, flag_column, trim(night_always + " " + flag, blanks), false,
          false);
    t.set(row, night_column, trim(value + " " + night, blanks), false, false);
  } else {
    note("Changing redirection for %s in domain %s to %s", alias, domain_text,
         value);
    t.set(row, night_column, trim(value + " " + rest_words(night), blanks),
          false, false);
  }
  t.save_row(row, true);
  return true;
}

int set_redirection_all(int caller, int domain, table& t,
                        const str& flag_column, const str& night_column,
                        const str& value) {
  const str& type = &t == &attendants ? t_attendants
                    : &t == &hunts    ? t_hunts
                                      : t_acds;
  int count = 0;
  for (int account :
       users.select(col_domain, str(domain, 1), table::all, 0, false))
    if (users.get(account, col_type) == type &&
        set_redirection(domain, caller, account, t, flag_column, night_column,
                        value))
      ++count;
  return count;
}

table* redirection_table(int account) {
  str type = users.get(account, col_type);
  if (type == t_attendants) return &attendants;
  if (type == t_hunts) return &hunts;
  if (type == t_acds) return &acds;
  return nullptr;
}

str starcode_call::code_redirect(const str& argument) {
  if (get_extension_setting(account, col_predir).empty())
    return str("not_allowed");
  ivr_var2 = argument;
  if (argument.empty()) return str("cfaa");
  int target = find_account(domain, argument, false);
  if (!target) return str("not_exist");
  return redirection_table(target) ? str("cfaa") : str("not_allowed");
}

int starcode_call::redirect_to(const str& value) {
  int count = 0;
  if (ivr_var2.empty() || value.empty()) {
    for (table* t : {&attendants, &hunts, &acds})
      count +=
          set_redirection_all(account, domain, *t, col_flag, col_night, value);
    return count;
  }
  int target = find_account(domain, ivr_var2, false);
  table* t = target ? redirection_table(target) : nullptr;
  if (t &&
      set_redirection(domain, account, target, *t, col_flag, col_night, value))
    ++count;
  return count;
}
