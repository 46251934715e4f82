/*
 * Creates and deletes dial plans. A refused creation leaves its reason and the name as typed in
 * session variables, so the form can show both again.
 */
#include "webadmin/dial_plans.h"

#include "config/name_lookups.h"
#include "config/schema.h"
#include "foundation/constants.h"

int create_dial_plan(http_session& session, const str& given) {
  session.variables.erase(str("dom_exists"));
  session.variables.erase(str("dom_name"));
  str name = trim(given, str::lws);
  bool valid = !name.empty();
  for (int i = 0; valid && i < name.length(); i++)
    valid = valid_name_char(name[i]);
  if (!valid) {
    session.variable(str("dom_name")) = str::t;
    session.variable(c_name) = name;
    return 0;
  }
  str domain = session.variable(c_domain);
  // The name must be unique only within the domain; another domain may use it too.
  if (dial_plan.find2(col_domain, domain, col_name, name) != 0) {
    session.variable(str("dom_exists")) = str::t;
    session.variable(c_name) = name;
    return 0;
  }
  int plan = dial_plan.new_row(false);
  dial_plan.set(plan, col_domain, domain, false, false);
  dial_plan.set(plan, col_name, name, true, true);
  session.variables.erase(c_name);
  return plan;
}

void delete_dial_plan(int plan) {
  // The entries refer to the plan by its row number, so they go while that number still names it.
  dial_plan_entry.delete_rows(col_id, str(plan, 1));
  dial_plan.delete_row(plan);
}
