#include "webadmin/trunk_actions.h"

#include "config/schema.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "web/http_request.h"
#include "webadmin/list_pages.h"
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
