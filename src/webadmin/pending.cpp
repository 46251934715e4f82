// Stand-ins until the remaining form actions and AJAX replies of the
// administration are built.
#include "foundation/log.h"
#include "web/http_request.h"
#include "webadmin/ajax_replies.h"
#include "webadmin/domain_actions.h"
#include "webadmin/form_actions.h"
#include "webadmin/trunk_actions.h"

// ---- Form actions and AJAX replies --------------------------------------
// Each stand-in writes one line (category 5, level 9) with its name; every
// AJAX reply is empty at once (the long polls do not wait).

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

str ajax_acd_agents(int, http_session&) {
  return empty_reply("ajax_acd_agents");
}
str ajax_acd_calls(int, http_session&, const str&, const str&, const str&,
                   const str&) {
  return empty_reply("ajax_acd_calls");
}
str ajax_pacusers(int, const str&, const str&) {
  return empty_reply("ajax_pacusers");
}
str ajax_pacqueue(int, const str&) { return empty_reply("ajax_pacqueue"); }
str ajax_pacconf(int, const str&) { return empty_reply("ajax_pacconf"); }
str ajax_pacdnd(int) { return empty_reply("ajax_pacdnd"); }
str ajax_paccalls(int, const str&, const str&) {
  return empty_reply("ajax_paccalls");
}
str ajax_wait_for_im(const str&, int) {
  return empty_reply("ajax_wait_for_im");
}
str ajax_call_list(const str&, const str&, const str&) {
  return empty_reply("ajax_call_list");
}
