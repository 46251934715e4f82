#include "bus/trunk_messages.h"
#include "config/csv.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "records/rates.h"
#include "web/http_request.h"
#include "webadmin/account_csv.h"
#include "webadmin/list_pages.h"
#include "webadmin/trunk_actions.h"
#include "webadmin/trunk_saves.h"

namespace {

bool trunk_of_domain(int trunk, const str& domain) {
  return trunk > 0 && trunks.row_exists(trunk) &&
         trunks.get(trunk, col_domain) == domain;
}

}  // namespace

void action_addtrunk(form_context& c) {
  if (refused_without_domain(c.session, "Trunk")) return;
  save_trunk_form(c.session, c.fields);
  str trunk = form_field(c.fields, "trunk");
  if (!trunk.empty()) load_trunk_form(c.session, trunk.to_int());
}

void action_deletetrunk(form_context& c) {
  if (!c.request.may_edit_trunks()) return;
  str t = form_field(c.fields, "trunk");
  if (t.empty()) return;
  int trunk = t.to_int();
  if (!trunk_of_domain(trunk, c.domain)) {
    if (log_enabled(log_web, 1))
      log_write(log_web, 1,
                str("Did not delete trunk because domain is not the same"),
                str::null);
    return;
  }
  delete_trunk(trunk);
  c.fields.erase(c_trunk);
  c.session.variables.erase(c_trunk);
}

void action_trunkdel(form_context& c) {
  if (!c.request.may_edit_trunks()) return;
  int trunk = c.value.to_int();
  if (trunk_of_domain(trunk, c.domain)) delete_trunk(trunk);
}

void action_setrates(form_context& c) {
  int trunk = form_field(c.fields, "trunk").to_int();
  if (trunk <= 0 || !trunks.row_exists(trunk)) return;
  if (!c.request.is_system_admin() && !trunk_of_domain(trunk, c.domain)) return;
  rates_clear(trunk);
  rates_import_csv(trunk, form_field(c.fields, "rates"));
}

void action_trunkreg(form_context& c) {
  if (!c.request.may_edit_trunks()) return;
  int trunk = c.value.to_int();
  if (!trunk_of_domain(trunk, c.domain)) return;
  if (log_enabled(log_web, 2))
    log_write(log_web, 2,
              str::format("Web interface triggered reregistration of trunk %d",
                          trunk),
              str::null);
  send_reregister_trunk(str(trunk, 1));
}

void action_searchadrbook(form_context& c) {
  c.session.variable(str("search")) = form_field(c.fields, "search");
  c.session.variable(str("maxlen")) = form_field(c.fields, "maxlen");
}

void make_speed_dial_unique(const str& domain, int entry, const str& speed) {
  if (speed.empty()) return;
  for (int row : adrbook.select2(col_speed, speed, col_domain, domain,
                                 table::all, 0, false)) {
    if (row == entry) continue;
    if (log_enabled(log_web, 5))
      log_write(log_web, 5,
                str::format("Setting speed dial number: %s is ambiguous, "
                            "erasing old entry",
                            &speed),
                str::null);
    adrbook.set(row, col_speed, str(), true, true);
  }
}

namespace {

// The owner of the session's personal entries: its account, as text; empty
// for the domain's entries. False when the session may not use that book.
bool adrbook_owner(form_context& c, bool shared, str& owner) {
  if (shared) {
    owner = str();
    return c.request.is_admin();
  }
  int id = c.session.variable_int(str("id"));
  owner = str(id, 1);
  return id > 0;
}

bool session_domain_exists(const form_context& c) {
  int d = c.domain.to_int();
  return d > 0 && domains.row_exists(d);
}

}  // namespace

void action_addadrbook(form_context& c) {
  bool shared = form_field(c.fields, "type") == "domain";
  str owner;
  if (!adrbook_owner(c, shared, owner) || !session_domain_exists(c)) return;
  int e = form_field(c.fields, "adrbook").to_int();
  if (e != 0) {
    if (!adrbook.row_exists(e) || adrbook.get(e, col_domain) != c.domain ||
        adrbook.get(e, col_user) != owner)
      return;
  } else {
    e = adrbook.new_row(false);
    if (e == 0) return;
    adrbook.set(e, col_domain, c.domain, false, false);
    adrbook.set(e, col_user, owner, false, false);
  }
  str number = form_field(c.fields, "number");
  adrbook.set(e, col_display_number, number, false, false);
  adrbook.set(e, col_number, clean_phone_number(c.domain.to_int(), number),
              false, false);
  adrbook.set(e, col_first, form_field(c.fields, "first"), false, false);
  adrbook.set(e, col_name, form_field(c.fields, "last"), false, false);
  adrbook.set(e, col_type, form_field(c.fields, "type"), false, false);
  adrbook.set(e, col_cmc, form_field(c.fields, "cmc"), false, false);
  adrbook.set(e, col_comment, form_field(c.fields, "comment"), false, false);
  str speed = form_field(c.fields, "speed");
  adrbook.set(e, col_speed, speed, true, true);
  if (shared) make_speed_dial_unique(c.domain, e, speed);
}

namespace {

// One import record (first name, last name, number, speed dial, client
// matter code) into the book of the owner.
void import_adrbook_record(form_context& c, const str& owner, str record,
                           char separator) {
  str cells[5];
  for (str& cell : cells)
    cell = csv_restore_cell(csv_next_field(record, separator));
  const str& first = cells[0];
  const str& last = cells[1];
  const str& shown = cells[2];
  const str& speed = cells[3];
  const str& cmc = cells[4];
  str number = clean_phone_number(c.domain.to_int(), shown);
  if ((first.empty() && last.empty()) || number.empty()) return;
  int e =
      adrbook.find3(col_number, number, col_domain, c.domain, col_user, owner);
  bool found = e != 0;
  if (!found) {
    e = adrbook.new_row(false);
    if (e == 0) return;
    adrbook.set(e, col_domain, c.domain, false, false);
    adrbook.set(e, col_number, number, false, false);
    if (!owner.empty()) adrbook.set(e, col_user, owner, false, false);
  }
  adrbook.set(e, col_display_number, shown, false, false);
  adrbook.set(e, col_cmc, cmc, false, false);
  adrbook.set(e, col_first, first, false, false);
  adrbook.set(e, col_name, last, true, true);
  if (speed.left(1) == str("*")) {
    adrbook.set(e, col_speed, speed, true, true);
    make_speed_dial_unique(c.domain, e, speed);
  }
}

}  // namespace

void action_loadadrbook(form_context& c) {
  bool shared = form_field(c.fields, "type") == "domain";
  str owner;
  if (!adrbook_owner(c, shared, owner) || !session_domain_exists(c)) return;
  if (form_field(c.fields, "clear") == str::t)
    adrbook.delete_rows2(col_domain, c.domain, col_user, owner);
  str text = form_field(c.fields, "csv");
  if (text.left(3) == str("\xEF\xBB\xBF")) text = text.substr(3);
  char separator = csv_detect_separator(text);
  while (!text.empty()) {
    str record = csv_next_line(text, separator);
    if (!record.empty()) import_adrbook_record(c, owner, record, separator);
  }
}

void action_adrbookdel(form_context& c) {
  int e = c.value.to_int();
  if (e <= 0 || !adrbook.row_exists(e)) return;
  if (adrbook.get(e, col_domain) != c.domain) return;
  str user = adrbook.get(e, col_user);
  bool allowed = user.empty() ? c.request.is_admin()
                              : c.request.is_system_admin() ||
                                    user == c.session.variable(str("id"));
  if (allowed) adrbook.delete_row(e);
}
