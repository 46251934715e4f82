/*
 * Handles the dial plan forms: creating, selecting and deleting a plan, and saving an edited one
 * with its rules. Selecting puts the plan's row into the session variable "dialplan", and
 * save_rule later checks existing rules against that variable and files new ones under it. Saving
 * walks numbered groups of fields until a number is missing. Plans of another domain than the
 * session's are neither selected, saved nor deleted.
 */
#include "webadmin/dial_plan_actions.h"

#include "callcontrol/dial_plan.h"
#include "config/schema.h"
#include "foundation/log.h"
#include "web/http_request.h"
#include "webadmin/dial_plans.h"

namespace {

void warn(const char* text) {
  if (log_enabled(log_web, 2)) log_write(log_web, 2, str(text), str::null);
}

// One rule of the editor form; false when its "dpz" field is absent.
bool save_rule(http_session& session, form_fields& fields, int i) {
  auto field = [&fields, i](const char* prefix) {
    auto it = fields.find(str(prefix) + str(i, 1));
    return it == fields.end() ? str::null : it->second;
  };
  // The result only steers the caller's loop: false means no more rules, while true means go on,
  // also after a rule that was skipped, deleted or refused.
  if (fields.find(str("dpz") + str(i, 1)) == fields.end()) return false;
  int z = field("dpz").to_int();
  str a = field("dpa"), b = field("dpb"), c = field("dpc"), e = field("dpd");
  str plan = session.variable(str("dialplan"));
  // Row 0 stands for a new rule, which has no owner to compare yet.
  if (z != 0 && dial_plan_entry.get(z, col_id) != plan) {
    warn("Received inconsistent input for dial plan, not writing it");
    return true;
  }
  // Emptying one of these fields is how a rule is deleted. The editor's untouched new line also
  // ends here: its preference is preset but its pattern is empty, and with row 0 there is nothing
  // to delete. An empty replacement is allowed.
  if (a.empty() || b.empty() || c.empty()) {
    if (z != 0) dial_plan_entry.delete_row(z);
    return true;
  }
  str refusal = dial_entry_refusal(b, c, e);
  if (!refusal.empty()) {
    // One variable serves all rules, so after several refusals the last reason remains.
    session.variable(str("dp_refused")) = refusal;
    return true;
  }
  if (z == 0) {
    z = dial_plan_entry.new_row(false);
    if (z == 0) return true;
    dial_plan_entry.set(z, col_id, plan, false, false);
  }
  dial_plan_entry.set(z, col_preference, a, false, false);
  dial_plan_entry.set(z, col_trunk, b, false, false);
  dial_plan_entry.set(z, col_pattern, c, false, false);
  // Only this last write passes true flags, when the row is complete; a further column belongs
  // before it.
  dial_plan_entry.set(z, col_replacement, e, true, true);
  return true;
}

}  // namespace

void save_dial_plan(http_session& session, form_fields& fields, bool admin) {
  int d = form_field(fields, "dialplan").to_int();
  // A missing plan is refused too: its empty domain would otherwise match
  // a session without one.
  if (d <= 0 || !dial_plan.row_exists(d) ||
      dial_plan.get(d, col_domain) != session.variable(str("domain"))) {
    warn("Could not save dial plan because it affects another domain");
    return;
  }
  // Removes the reason left by an earlier save, which would otherwise still show after a good one.
  session.variables.erase(str("dp_refused"));
  str name = form_field(fields, "name");
  if (!name.empty()) dial_plan.set(d, col_name, name, true, true);
  str global = form_field(fields, "global");
  if (!global.empty() && admin)
    dial_plan.set(d, col_global, global, true, true);
  // The numbers must run from 0 without a gap: with dpz0, dpz1 and dpz3 submitted, rule 3 is not
  // read.
  for (int i = 0; save_rule(session, fields, i); ++i) {
  }
}

void action_adddialplan(form_context& c) {
  if (refused_without_domain(c.session, "New dial plan")) return;
  create_dial_plan(c.session, form_field(c.fields, "name"));
}

void action_savedial(form_context& c) {
  save_dial_plan(c.session, c.fields, c.request.is_system_admin());
}

void action_dialplanedit(form_context& c) {
  // The editor shows only a plan of the session's domain.
  int plan = c.value.to_int();
  if (plan > 0 && dial_plan.row_exists(plan) &&
      dial_plan.get(plan, col_domain) == c.domain)
    c.session.variable(str("dialplan")) = c.value;
}

void action_dialplandel(form_context& c) {
  int plan = c.value.to_int();
  // A value that names no plan, or one of another domain, is ignored without a log line.
  if (plan > 0 && dial_plan.row_exists(plan) &&
      dial_plan.get(plan, col_domain) == c.domain)
    delete_dial_plan(plan);
}
