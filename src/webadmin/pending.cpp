// Stand-ins until the account index, the button bindings, the start-up
// steps, the form actions and the AJAX replies of the administration are
// built: the list pages and buttons that read them do not exist yet.
#include "foundation/log.h"
#include "web/http_request.h"
#include "webadmin/ajax_replies.h"
#include "webadmin/domain_index.h"
#include "webadmin/form_actions.h"
#include "webadmin/startup.h"

void rebuild_domain_index(int) {}
void rebuild_domain_indexes() {}
void resolve_button_extensions(int) {}

void wiper_run() {}
void renormalise_domain_numbers(int, bool) {}

// ---- Form actions and AJAX replies --------------------------------------
// No form action and no AJAX reply is built yet: a form serves its page,
// every reply is empty at once (the long polls do not wait). Each writes one
// line (category 5, level 9) with its name.

namespace {
str empty_reply(const char* name) {
  if (log_enabled(log_web, 9)) {
    str n(name);
    log_write(log_web, 9, str::format("Stand-in %s", &n), str::null);
  }
  return str();
}
}  // namespace

void form_action(http_request& request, const str& page, std::map<str, str>&) {
  empty_reply("form_action");
  request.serve_page(page, str());
}

str ajax_verify_agents(const str&, const str&) {
  return empty_reply("ajax_verify_agents");
}
str ajax_verify_extension(const str&, const str&) {
  return empty_reply("ajax_verify_extension");
}
str ajax_verify_service_flag(const str&, const str&) {
  return empty_reply("ajax_verify_service_flag");
}
str ajax_suggest_extension(const str&, const str&) {
  return empty_reply("ajax_suggest_extension");
}
str ajax_suggest_autoattendant(const str&, const str&) {
  return empty_reply("ajax_suggest_autoattendant");
}
str ajax_suggest_conference(const str&, const str&) {
  return empty_reply("ajax_suggest_conference");
}
str ajax_suggest_serviceflag(const str&, const str&) {
  return empty_reply("ajax_suggest_serviceflag");
}
str ajax_suggest_ivr(const str&, const str&) {
  return empty_reply("ajax_suggest_ivr");
}
str ajax_suggest_speed(const str&, const str&) {
  return empty_reply("ajax_suggest_speed");
}
str ajax_suggest_adrbook(const str&, const str&, const str&) {
  return empty_reply("ajax_suggest_adrbook");
}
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
