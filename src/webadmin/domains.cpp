#include "webadmin/domains.h"

#include <algorithm>
#include <vector>

#include "callcontrol/registration_queries.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "webadmin/accounts.h"
#include "webadmin/dial_plans.h"
#include "webadmin/domain_index.h"
#include "webadmin/trunks.h"

void set_default_star_codes(int domain) {
  struct code {
    const str* column;
    const char* value;
  };
  static const code codes[] = {
      {&col_code_callcell, "*00"},     {&col_code_connect, "*601"},
      {&col_code_seize, "*602"},       {&col_code_unseize, "*603"},
      {&col_code_credit, "*61"},       {&col_code_wakeup, "*62"},
      {&col_code_trace, "*63"},        {&col_code_agent_login, "*64"},
      {&col_code_agent_logout, "*65"}, {&col_code_redial, "*66"},
      {&col_code_bcide, "*67"},        {&col_code_bcidd, "*68"},
      {&col_code_return, "*69"},       {&col_code_cfr, "*70"},
      {&col_code_cfae, "*71"},         {&col_code_cfad, "*72"},
      {&col_code_cfbe, "*73"},         {&col_code_cfbd, "*74"},
      {&col_code_cfne, "*75"},         {&col_code_cfnd, "*76"},
      {&col_code_transfer, "*77"},     {&col_code_dnde, "*78"},
      {&col_code_dndd, "*79"},         {&col_code_barge, "*81"},
      {&col_code_teach, "*82"},        {&col_code_listen, "*83"},
      {&col_code_park, "*85"},         {&col_code_retrieve, "*86"},
      {&col_code_pickup, "*87"},       {&col_code_banoe, "*88"},
      {&col_code_banod, "*89"},        {&col_code_intercom, "*90"},
      {&col_code_white, "*91"},        {&col_code_black, "*92"},
      {&col_code_vme, "*95"},          {&col_code_vmd, "*96"},
      {&col_code_govm, "*97"},         {&col_code_rec, "*98"},
      {&col_code_clrvm, "*99"},
  };
  for (const code& c : codes)
    domains.set(domain, *c.column, str(c.value), false, false);
  domains.save_row(domain, true);
}

int create_domain(http_session& session, const str& primary_given,
                  const str& aliases_given) {
  str primary = to_lower(primary_given);
  str aliases = to_lower(aliases_given);
  std::vector<str> words;
  for (int i = 0;; i++) {
    str w = aliases.field(i, ' ');
    if (w.empty()) break;
    words.push_back(w);
  }
  auto refuse = [&](const char* variable) {
    session.variable(str(variable)) = str::t;
    session.variable(str("primary_name")) = primary;
    session.variable(str("alias_name")) = aliases;
    return 0;
  };

  bool valid = valid_domain_name(primary);
  for (const str& w : words) valid = valid && valid_domain_name(w);
  if (!valid) return refuse("dom_name");

  int d = session.variable_int(c_domain);
  auto taken = [d](const str& name) {
    int owner = find_domain_exact(name);
    return owner != 0 && owner != d;
  };
  bool exists = taken(primary);
  for (const str& w : words) exists = exists || taken(w);
  if (exists) return refuse("dom_exists");

  bool created = d == 0;
  if (!created) {
    domain_alias.delete_rows(col_domain, str(d, 1));
  } else {
    d = domains.new_row(false);
    set_default_star_codes(d);
    domains.set(d, col_cfn_timeout, str("10"), false, false);
    domains.set(d, col_mb_timeout, str("20"), false, false);
    domains.set(d, col_mb_pinsize, str("4"), false, false);
    domains.set(d, col_mb_prefix, str("8"), false, false);
    domains.set(d, col_mb_size, str("20"), true, true);
  }
  str d_text(d, 1);
  domains.set(d, col_name, primary, true, true);

  // One row per distinct name, the primary first.
  std::vector<str> names{primary};
  for (const str& w : words)
    if (std::find(names.begin(), names.end(), w) == names.end())
      names.push_back(w);
  for (const str& name : names) {
    int r = domain_alias.new_row(false);
    domain_alias.set(r, col_domain, d_text, false, false);
    domain_alias.set(r, col_name, name, true, true);
  }

  session.variable(str("dom_created")) = str::t;
  session.variable(str("dom_primary")) = primary;
  if (created) {
    session.variables.erase(str("primary_name"));
    session.variables.erase(str("alias_name"));
  } else {
    session.variable(str("primary_name")) = primary;
    session.variable(str("alias_name")) = aliases;
  }

  for (int trunk : trunks.select(col_domain, d_text, table::all, 0, false))
    setup_trunk(trunk);
  rebuild_domain_indexes();
  return d;
}

void delete_domain_alias(int alias) {
  if (alias <= 0 || !domain_alias.row_exists(alias)) return;
  int d = domain_alias.get(alias, col_domain).to_int();
  str name = domain_alias.get(alias, col_name);
  str primary = domains.get(d, col_name);
  domain_alias.delete_row(alias);
  if (name != primary) return;
  row_set rest =
      domain_alias.select(col_domain, str(d, 1), table::all, 0, false);
  if (!rest.empty()) {
    domains.set(d, col_name, domain_alias.get(*rest.begin(), col_name), true,
                true);
    return;
  }
  if (log_enabled(log_web, 2))
    log_write(log_web, 2, str("Deleting last alias, removing all domain data"),
              str::null);
  delete_domain(d);
}

void delete_domain(int domain) {
  str d(domain, 1);
  // One rebuild at the end, not one per name: every index and button is
  // rebuilt below, the domain's own buttons first.
  defer_domain_indexes();
  for (int alias : user_alias.select(col_domain, d, table::all, 0, false))
    if (user_alias.row_exists(alias)) delete_account_alias(alias);
  resume_domain_indexes();
  resolve_button_extensions(domain);
  for (int plan : dial_plan.select(col_domain, d, table::all, 0, false))
    delete_dial_plan(plan);
  for (int trunk : trunks.select(col_domain, d, table::all, 0, false))
    trunks.delete_row(trunk);
  delete_registrations(col_domain, d);
  adrbook.delete_rows(col_domain, d);
  domains.delete_row(domain);
  rebuild_domain_indexes();
}
