#include "config/account_lookups.h"

#include <cstdlib>
#include <vector>

#include "config/global_number.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "sip/name_addr.h"
#include "sip/uri.h"

namespace {

const str scheme_sip("sip");

// first, a blank when both are non-empty, second.
str join_names(const str& first, const str& second) {
  if (first.empty()) return second;
  if (second.empty()) return first;
  str out = first;
  out += ' ';
  out += second;
  return out;
}

int alias_row_of(int account) { return users.get(account, col_alias).to_int(); }

uri alias_uri(int account, int alias_row) {
  int row = alias_row ? alias_row : alias_row_of(account);
  uri u;
  u.set_scheme(scheme_sip);
  u.set_user(user_alias.get(row, col_name));
  u.set_host(domain_name(user_alias.get(row, col_domain).to_int()));
  return u;
}

// The account's ani list, or its domain's when it has none.
str ani_list(int account, int domain) {
  str list = users.get(account, col_ani);
  return list.empty() ? domains.get(domain, col_ani) : list;
}

bool plain_entry(const str& entry) { return entry.field(1, ':').empty(); }

}  // namespace

str domain_name(int domain) { return domains.get(domain, col_name); }

int user_domain(int account) {
  if (account == 0) return 0;
  int d = users.get(account, col_domain).to_int();
  if (d != 0) return d;
  d = user_alias.get(alias_row_of(account), col_domain).to_int();
  if (d == 0) return 0;
  users.set(account, col_domain, str(d, 1), true, true);
  return d;
}

str user_alias_name(int account) {
  return user_alias.get(alias_row_of(account), col_name);
}

str user_at_domain(int account) {
  int row = alias_row_of(account);
  str out = user_alias.get(row, col_name);
  out += '@';
  out += domain_name(user_alias.get(row, col_domain).to_int());
  return out;
}

str user_sip_uri(int account, int alias_row) {
  return alias_uri(account, alias_row).to_string();
}

str user_name_addr(int account, const str& given) {
  if (!given.empty() && domains.get(user_domain(account), col_canon) == str::f)
    return given;
  name_addr na;
  if (users.get(account, col_type) == t_extensions) {
    int ext = users.get(account, col_id).to_int();
    str display = join_names(extensions.get(ext, col_first_name),
                             extensions.get(ext, col_display_name));
    if (!display.empty()) na.set_display_name(display);
  }
  na.set_uri(alias_uri(account, 0));
  return na.rebuild();
}

str user_display_name(int account) {
  str type = users.get(account, col_type);
  int row = users.get(account, col_id).to_int();
  if (type == t_extensions) {
    str name = join_names(extensions.get(row, col_first_name),
                          extensions.get(row, col_display_name));
    return name.empty() ? user_alias_name(account) : name;
  }
  if (type == t_conferences) return conferences.get(row, col_name);
  table* const with_display[] = {&srvflags, &hoots,      &hunts,
                                 &ivrnodes, &attendants, &acds};
  const str* const names[] = {&t_srvflags, &t_hoots,      &t_hunts,
                              &t_ivrnodes, &t_attendants, &t_acds};
  for (int i = 0; i < 6; i++)
    if (type == *names[i]) return with_display[i]->get(row, col_display);
  return str();
}

str user_alias_list(int account) {
  str primary = user_alias_name(account);
  std::vector<str> list;
  for (int row :
       user_alias.select(col_user, str(account, 1), table::all, 0, false)) {
    str display = user_alias.get(row, col_display);
    if (user_alias.get(row, col_name) == primary)
      list.insert(list.begin(), display);
    else
      list.push_back(display);
  }
  str out;
  for (const str& s : list) {
    if (!out.empty()) out += ' ';
    out += s;
  }
  return out;
}

str user_ani(int account) {
  int domain = user_domain(account);
  str list = ani_list(account, domain);
  for (int i = 0;; i++) {
    str entry = list.field(i, ' ');
    if (entry.empty()) return str();
    if (plain_entry(entry)) return clean_phone_number(domain, entry);
  }
}

str generate_epid() {
  for (;;) {
    char digits[10];
    for (char& d : digits) d = static_cast<char>('0' + rand() % 10);
    str candidate(digits, 10);
    if (users.find(col_epid, candidate) == 0) return candidate;
  }
}

str trunk_caller_number(int account, int trunk, bool emergency,
                        const str& requested) {
  int domain = user_domain(account);
  if (emergency) {
    if (trunks.get(trunk, col_use_epid) == str::t) {
      str epid = users.get(account, col_epid);
      if (!epid.empty()) return epid;
      epid = generate_epid();
      users.set(account, col_epid, epid, true, true);
      if (log_enabled(log_general, 5)) {
        str name = user_alias_name(account);
        log_write(log_general, 5,
                  str::format("Generated EPID %s for user %s", &epid, &name),
                  str::null);
      }
      return epid;
    }
    if (is_extension_account(account)) {
      str eani =
          clean_phone_number(domain, get_extension_setting(account, col_eani));
      if (!eani.empty()) return eani;
    }
  }
  str wanted = clean_phone_number(domain, requested);
  str list = ani_list(account, domain);
  str trunk_name = trunk ? trunks.get(trunk, col_name) : str();
  str fallback, match;
  bool have_fallback = false, have_match = false;
  for (int i = 0;; i++) {
    str entry = list.field(i, ' ');
    if (entry.empty()) break;
    if (plain_entry(entry)) {
      str number = clean_phone_number(domain, entry);
      if (!have_fallback) {
        fallback = number;
        have_fallback = true;
      }
      if (!have_match && !wanted.empty() && number == wanted) {
        match = number;
        have_match = true;
      }
    } else if (trunk != 0 && entry.field(0, ':').equals_nocase(trunk_name)) {
      return clean_phone_number(domain, entry.field(1, ':'));
    }
  }
  if (have_match) return match;
  return fallback;
}

str addressbook_entry_name(int row) {
  return join_names(adrbook.get(row, col_first), adrbook.get(row, col_name));
}

str addressbook_caller_name(const str& header, int domain, int account,
                            str& cmc) {
  name_addr na(header);
  na.set_tag(str());
  uri& u = na.get_uri();
  int dom = u.param(str("user")).equals_nocase("phone") ? domain
                                                        : find_domain(u.host());
  if (dom != 0) {
    u.set_host(domain_name(dom));
    if (domains.get(dom, col_canon) == str::f) return na.rebuild();
  }
  str number = to_global_number(dom, u.user());
  if (number.empty()) return na.rebuild();
  u.set_user(number);
  int row = adrbook.find2(col_number, number, col_user, str(account, 1));
  str owner;
  const char* found = nullptr;
  if (row) {
    found = "Found %s in address book of user %s";
    owner = user_at_domain(account);
  } else {
    row = adrbook.find3(col_number, number, col_domain, str(dom, 1), col_user,
                        str());
    if (row) {
      found = "Found %s in address book of domain %s";
      owner = domain_name(dom);
    }
  }
  if (row) {
    if (log_enabled(log_app, 8))
      log_write(log_app, 8, str::format(found, &number, &owner), str::null);
    str name = addressbook_entry_name(row);
    if (!name.empty()) na.set_display_name(name);
    cmc = adrbook.get(row, col_cmc);
  }
  return na.rebuild();
}

str system_language() {
  str l = get_setting(setting_language_web);
  return l.empty() ? lang_en : l;
}

str domain_language(int domain) {
  str l = domains.get(domain, col_lang_web);
  return l.empty() ? system_language() : l;
}

str user_language(int account) {
  if (is_extension_account(account)) {
    str l = get_extension_setting(account, col_lang_web);
    if (!l.empty()) return l;
  }
  return domain_language(user_domain(account));
}

bool account_service_row_exists(int account) {
  static const struct {
    const str* type;
    const table* rows;
  } tables[] = {
      {&t_extensions, &extensions},
      {&t_attendants, &attendants},
      {&t_callingcards, &callingcards},
      {&t_hunts, &hunts},
      {&t_conferences, &conferences},
      {&t_hoots, &hoots},
      {&t_srvflags, &srvflags},
      {&t_ivrnodes, &ivrnodes},
      {&t_acds, &acds},
  };
  if (account <= 0 || !users.row_exists(account)) return false;
  str type = users.get(account, col_type);
  int id = users.get(account, col_id).to_int();
  for (const auto& t : tables)
    if (type == *t.type) return id > 0 && t.rows->row_exists(id);
  return false;
}

bool acd_report_visible(int queue, int viewer, bool administrator) {
  if (administrator || !is_acd_account(queue)) return true;
  str managers = acds.get(users.get(queue, col_id).to_int(), col_manager);
  int domain = user_domain(queue);
  bool named = false, any = false;
  for (int i = 0;; ++i) {
    str word = managers.word(i, str::lws);
    if (word.empty()) break;
    any = true;
    if (viewer != 0 && find_account(domain, word, false) == viewer)
      named = true;
  }
  return !any || named;
}
