#include "config/name_lookups.h"

#include "config/account_lookups.h"
#include "config/global_number.h"
#include "config/schema.h"
#include "foundation/constants.h"
#include "sip/name_addr.h"
#include "sip/uri.h"

namespace {

bool lower_or_digit(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
bool digit(unsigned char c) { return c >= '0' && c <= '9'; }

// The smallest user_alias row with that name (and, unless domain is null,
// that domain number text); 0 when none. The name's index keeps the lookup
// to the rows of that name, however many accounts a domain has.
int first_alias(const str& name, const str* domain) {
  row_set rows = domain
                     ? user_alias.select2(col_name, name, col_domain, *domain,
                                          table::all, 0, false)
                     : user_alias.select(col_name, name, table::all, 0, false);
  return rows.empty() ? 0 : *rows.begin();
}

}  // namespace

int find_domain_exact(const str& host) {
  int row = domain_alias.find(col_name, to_lower(host));
  return row ? domain_alias.get(row, col_domain).to_int() : 0;
}

int find_domain(const str& host) {
  int row = domain_alias.find(col_name, to_lower(host));
  if (!row) row = domain_alias.find(col_name, c_localhost);
  return row ? domain_alias.get(row, col_domain).to_int() : 0;
}

int find_account_global(const str& name) {
  int row = first_alias(name, nullptr);
  return row ? user_alias.get(row, col_user).to_int() : 0;
}

int find_account(int domain, const str& name, bool global) {
  str domain_text(domain, 1);
  int row = first_alias(name, &domain_text);
  if (row) return user_alias.get(row, col_user).to_int();
  return global ? find_account_global(name) : 0;
}

bool is_extension_account(int account) {
  return account != 0 && users.get(account, col_type) == t_extensions;
}

bool is_acd_account(int account) {
  return account != 0 && users.get(account, col_type) == t_acds;
}

bool valid_domain_name(const str& name) {
  int n = name.length();
  if (n == 0) return false;
  for (int i = 0; i < n; i++) {
    unsigned char c = name[i];
    if (lower_or_digit(c)) continue;
    if (i == 0) return false;
    if (c == '.' && name[i - 1] != '.') continue;
    if (c == '-' && i + 1 < n && name[i - 1] != '.' && name[i + 1] != '.')
      continue;
    return false;
  }
  return true;
}

bool valid_account_name(const str& name) {
  int n = name.length();
  if (n == 0) return false;
  if (n > 1 && name[0] == '+') {
    for (int i = 1; i < n; i++)
      if (!digit(name[i])) return false;
    return true;
  }
  for (int i = 0; i < n; i++) {
    unsigned char c = name[i];
    if (!lower_or_digit(c) && c != '_' && c != '+' && c != '-' && c != '.')
      return false;
  }
  return true;
}

str clean_phone_number(int domain, const str& text) {
  str kept;
  int n = text.length();
  for (int i = 0; i < n; i++) {
    unsigned char c = text[i];
    if (digit(c) || (c == '+' && i == 0)) {
      kept.append(static_cast<char>(c));
    } else if (c == '-' || c == '(' || c == ')' || c == ' ' || c == '/' ||
               c == '.') {
      continue;
    } else {
      return text;
    }
  }
  return to_global_number(domain, kept);
}

str get_extension_setting(int account, const str& column) {
  if (!is_extension_account(account)) return str::null;
  return extensions.get(users.get(account, col_id).to_int(), column);
}

int find_account_by_address(const str& address, bool global) {
  str user = address.field(0, '@');
  str host = address.field(1, '@');
  if (user.empty() || host.empty()) return 0;
  int dom = find_domain(host);
  if (dom) {
    str domain_text(dom, 1);
    int row = first_alias(user, &domain_text);
    if (row) return user_alias.get(row, col_user).to_int();
  }
  return global ? find_account_global(user) : 0;
}

bool find_account_by_sip_uri(const uri& target, int& account, int& domain) {
  domain = find_domain(target.host());
  account = domain ? find_account(domain, target.user(), false) : 0;
  // An extension whose row is gone (a damaged row file is never loaded)
  // would be one without a password: it is no account here.
  if (is_extension_account(account) &&
      !extensions.row_exists(users.get(account, col_id).to_int()))
    account = 0;
  return account != 0;
}

bool find_account_by_uri(const str& header, int& account, int& domain) {
  name_addr address(header);
  return find_account_by_sip_uri(address.get_uri(), account, domain);
}

str make_sip_address(int domain, const str& user) {
  str name = domain_name(domain);
  return str::format("<sip:%s@%s>", &user, &name);
}

bool valid_name_char(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || digit(u) ||
         c == ' ' || c == '+' || c == '-' || c == '.' || c == '_';
}

bool matches_filter(const str& filter, const str& text) {
  if (filter.empty()) return true;
  return to_lower(text).find(filter) >= 0;
}
