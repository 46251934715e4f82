// Stand-ins until the remaining form actions and AJAX replies of the
// administration are built.
#include "foundation/log.h"
#include "web/http_request.h"
#include "webadmin/domain_actions.h"
#include "webadmin/form_actions.h"
#include "webadmin/trunk_actions.h"

// ---- Form actions and AJAX replies --------------------------------------
// Each stand-in writes one line (category 5, level 9) with its name; every
// AJAX reply is empty at once.

namespace {
str empty_reply(const char* name) {
  if (log_enabled(log_web, 9)) {
    str n(name);
    log_write(log_web, 9, str::format("Stand-in %s", &n), str::null);
  }
  return str();
}
}  // namespace

// Form actions not built yet: the page is served as it is.
void action_editdomain(form_context&) { empty_reply("action_editdomain"); }
void action_editaccount(form_context&) { empty_reply("action_editaccount"); }
void action_addreg(form_context&) { empty_reply("action_addreg"); }
void action_sendim(form_context&) { empty_reply("action_sendim"); }
void action_clearreg(form_context&) { empty_reply("action_clearreg"); }
void action_welcome(form_context&) { empty_reply("action_welcome"); }
void action_send_cdr(form_context&) { empty_reply("action_send_cdr"); }
void action_sq(form_context&) { empty_reply("action_sq"); }
void action_delete_call(form_context&) { empty_reply("action_delete_call"); }
void action_setrates(form_context&) { empty_reply("action_setrates"); }
void action_trunkreg(form_context&) { empty_reply("action_trunkreg"); }
void action_searchadrbook(form_context&) {
  empty_reply("action_searchadrbook");
}
void action_addadrbook(form_context&) { empty_reply("action_addadrbook"); }
void action_loadadrbook(form_context&) { empty_reply("action_loadadrbook"); }
void action_adrbookdel(form_context&) { empty_reply("action_adrbookdel"); }
void action_addconf(form_context&) { empty_reply("action_addconf"); }
void action_delete_conf(form_context&) { empty_reply("action_delete_conf"); }
void action_sched_conf(form_context&) { empty_reply("action_sched_conf"); }
void action_load_conf(form_context&) { empty_reply("action_load_conf"); }
void action_msgdel(form_context&) { empty_reply("action_msgdel"); }
