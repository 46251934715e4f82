// The three long polls of the pages: the operator panel's account states,
// the portal's instant messages and the active-call list. Everything the
// reply shows is read after the wait.
#include "config/name_lookups.h"
#include "config/schema.h"
#include "foundation/run_locks.h"
#include "foundation/xml.h"
#include "provisioning/web_waits.h"
#include "web/http_session.h"
#include "web/web_hooks.h"
#include "webadmin/ajax_replies.h"
#include "webadmin/call_list.h"

namespace {

const str reply_head("<?xml version=\"1.0\"?>\r\n<ResultSet>");
const str reply_tail("</ResultSet>\r\n");

// The poll's session after the wait while it is still logged in (with the
// account, when one is given); null otherwise.
http_session* session_after_wait(const long_poll_request& poll, int account) {
  auto it = http_sessions.find(poll.session_id);
  if (it == http_sessions.end()) return nullptr;
  http_session& s = it->second;
  if (s.level >= level_logged_out) return nullptr;
  if (account != 0 && s.variable_int(str("id")) != account) return nullptr;
  return &s;
}

str token_element(const str& token) {
  return str("<Token>") + xml_escape(token) + str("</Token>");
}

}  // namespace

str ajax_paccalls(int account, const str& domain, const str& token,
                  long_poll_request& poll) {
  assert_locked(ctrl_run_mutex, "ajax_paccalls");
  str names = get_extension_setting(account, col_pacusers);
  web_wait_client client{poll.connection_fd, false};
  str fresh = wait_for_state_change(web_poll_limit_ms, domain.to_int(), names,
                                    token, client);
  if (client.gone) {
    poll.client_gone = true;
    return str();
  }
  http_session* s = session_after_wait(poll, account);
  if (!s) return ajax_pacusers(0, str(), fresh);
  return ajax_pacusers(account, s->variable(str("domain")), fresh);
}

str im_reply(const str& message) {
  return reply_head + str("<IM>") + xml_escape(message) + str("</IM>") +
         reply_tail;
}

str ajax_wait_for_im(const str&, int account, long_poll_request& poll) {
  assert_locked(ctrl_run_mutex, "ajax_wait_for_im");
  web_wait_client client{poll.connection_fd, false};
  str message = wait_for_im(web_poll_limit_ms, account, client);
  if (client.gone) {
    poll.client_gone = true;
    return str();
  }
  if (!session_after_wait(poll, account)) return im_reply(str());
  return im_reply(message);
}

str ajax_call_list(const str& domain_argument, const str&, const str& token,
                   long_poll_request& poll) {
  assert_locked(ctrl_run_mutex, "ajax_call_list");
  web_wait_client client{poll.connection_fd, false};
  str fresh = wait_for_call_state_change(web_poll_limit_ms, token, client);
  if (client.gone) {
    poll.client_gone = true;
    return str();
  }
  str out = reply_head + token_element(fresh);
  if (http_session* s = session_after_wait(poll, 0)) {
    bool scoped = domain_argument == "true" || s->level != level_system_admin;
    out += xml_call_list(scoped, str(), s->variable_int(str("domain")));
  }
  out += reply_tail;
  return out;
}
