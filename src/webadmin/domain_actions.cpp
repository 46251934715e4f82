/*
 * Carries out the form actions that create, select, edit and delete domains. The session variable
 * "domain" ties them together: action_gotodomain and action_domainedit set it, and
 * action_editdomain writes to the domain the form context holds for the session. Creation is left
 * to create_domain, and the actions go on only when it returns a row other than 0.
 */
#include "webadmin/domain_actions.h"

#include "config/name_lookups.h"
#include "config/schema.h"
#include "web/http_request.h"
#include "webadmin/domain_import.h"
#include "webadmin/domains.h"
#include "webadmin/refusals.h"
#include "webadmin/startup.h"

int add_domain_form(http_session& session, form_fields& fields) {
  int d = create_domain(session, form_field(fields, "primary_name"),
                        form_field(fields, "alias_name"));
  str archive = form_field(fields, "file");
  if (d != 0 && !archive.empty()) import_domain(d, archive);
  return d;
}

void action_adddomain(form_context& c) { add_domain_form(c.session, c.fields); }

void action_editdomainname(form_context& c) {
  int d = create_domain(c.session, form_field(c.fields, "primary_name"),
                        form_field(c.fields, "alias_name"));
  if (d == 0) return;
  // The column names double as field names. A field missing from the form leaves its column alone,
  // while one submitted empty is written as empty.
  for (const str* column : {&col_max_accounts, &col_max_extensions,
                            &col_max_calls, &col_max_regs, &col_credit}) {
    auto it = c.fields.find(*column);
    if (it != c.fields.end()) domains.set(d, *column, it->second, true, true);
  }
}

void action_domaindel(form_context& c) {
  if (c.value.is_number()) delete_domain_alias(c.value.to_int());
}

void action_gotodomain(form_context& c) {
  if (c.value.is_number()) {
    c.session.variable(str("domain")) = c.value;
    return;
  }
  int d = find_domain(c.value);
  // An unknown name leaves the session on its current domain.
  if (d != 0) c.session.variable(str("domain")) = str(d, 1);
}

void action_domainedit(form_context& c) {
  int alias = c.value.to_int();
  if (alias <= 0 || !domain_alias.row_exists(alias)) return;
  // Kept as text, because it serves as the select key and as the session value.
  str d = domain_alias.get(alias, col_domain);
  str primary = domains.get(d.to_int(), col_name);
  str others;
  for (int row : domain_alias.select(col_domain, d, table::all, 0, false)) {
    str name = domain_alias.get(row, col_name);
    // The primary name has a form field of its own, so it is left out here: names a, b and c with
    // primary b give "a c".
    if (name == primary) continue;
    if (!others.empty()) others += ' ';
    others += name;
  }
  c.session.variable(str("domain")) = d;
  c.session.variable(str("primary_name")) = primary;
  c.session.variable(str("alias_name")) = others;
}

namespace {

// The limits that only "editdomainname" writes.
bool limit_column(const str& column) {
  return column == col_max_accounts || column == col_max_extensions ||
         column == col_max_calls || column == col_max_regs;
}

// The columns that are the system administrator's alone.
bool system_admin_column(const str& column) {
  // The prefix test also covers max_ columns beyond the four limits above.
  return column == col_name || column == col_credit ||
         column.left(4) == str("max_");
}

}  // namespace

void action_editdomain(form_context& c) {
  if (!c.request.is_admin()) return;
  int d = c.domain.to_int();
  if (d <= 0 || !domains.row_exists(d)) return;
  bool changed = false, renormalise = false;
  for (const auto& [name, value] : c.fields) {
    // A field "x:credit" addresses the column credit; a name without a colon is the column itself.
    str column = name.field(1, ':').empty() ? name : name.field(1, ':');
    // Form fields that are not columns of the table are simply passed over.
    if (!domains.has_column(column) || limit_column(column)) continue;
    str stored = domains.get(d, column);
    if (!c.request.is_system_admin() && system_admin_column(column)) {
      // A form may send back columns it merely displayed, so an unchanged value is dropped
      // silently and only a real change is reported as refused.
      if (value != stored) refuse_column(c.session, column);
      continue;
    }
    // Has to compare before the write below, while stored still differs from the new value.
    if (column == col_country_code && value != stored) renormalise = true;
    // Written with false flags, so that many fields lead to the single save_row after the loop.
    domains.set(d, column, value, false, false);
    changed = true;
  }
  if (changed) domains.save_row(d, true);
  // Comes last, so that the numbers are worked out with the new country code already stored, and
  // once however many fields were sent.
  if (renormalise) renormalise_domain_numbers(d, true);
}
