// The AJAX actions of "ajax.htm": the action table and its answers.
#include "config/name_lookups.h"
#include "provisioning/web_waits.h"
#include "web/http_request.h"
#include "web/request_decoding.h"
#include "web/web_families.h"
#include "web/web_hooks.h"

namespace {

struct ajax_context {
  http_request& request;
  request_items& items;
  std::map<str, str> args;
  http_session& session;
  str domain;
  int id;
  bool answered = false;  // nothing more to send (a row answered or ended)

  str arg(const char* name) {
    auto it = args.find(str(name));
    return it == args.end() ? str() : it->second;
  }
};

// The answer of a row; none (false) makes the caller answer 404.
typedef bool (*ajax_row)(ajax_context& c, str& reply);

bool verify_agents(ajax_context& c, str& reply) {
  reply = web_hooks.ajax_verify_agents(c.arg("accounts"), c.domain);
  return true;
}
bool verify_extension(ajax_context& c, str& reply) {
  reply = web_hooks.ajax_verify_extension(c.arg("extension"), c.domain);
  return true;
}
bool verify_service_flag(ajax_context& c, str& reply) {
  reply = web_hooks.ajax_verify_service_flag(c.arg("service_flag"), c.domain);
  return true;
}
bool search_suggest(ajax_context& c, str& reply) {
  for (const char* kind : {"extension", "autoattendant", "conference",
                           "serviceflag", "ivr", "speed", "adrbook"}) {
    str text = c.arg(kind);
    if (text.empty()) continue;
    str account = kind == str("adrbook") ? str(c.id, 1) : str();
    reply = web_hooks.ajax_suggest(str(kind), text, c.domain, account);
    return true;
  }
  return false;
}
bool acd_agents(ajax_context& c, str& reply) {
  int queue = c.session.variable_int(str("queue"));
  if (queue == 0) return false;
  reply = web_hooks.ajax_acd_agents(queue, c.session);
  refresh_http_session(c.request, c.request.session_id);
  return true;
}
bool acd_calls(ajax_context& c, str& reply) {
  int queue = c.session.variable_int(str("queue"));
  if (queue == 0) return false;
  reply = web_hooks.ajax_acd_calls(queue, c.session, c.arg("f"), c.arg("c"),
                                   c.arg("r"), c.arg("w"));
  refresh_http_session(c.request, c.request.session_id);
  return true;
}
bool pacusers(ajax_context& c, str& reply) {
  reply = web_hooks.ajax_pacusers(c.id, c.domain, c.arg("token"));
  return true;
}
bool pacqueue(ajax_context& c, str& reply) {
  reply = web_hooks.ajax_pacqueue(c.id, c.domain);
  return true;
}
bool pacconf(ajax_context& c, str& reply) {
  reply = web_hooks.ajax_pacconf(c.id, c.domain);
  return true;
}
bool pacdnd(ajax_context& c, str& reply) {
  reply = web_hooks.ajax_pacdnd(c.id);
  return true;
}
// A long poll's request; the session reference of the context is not
// used once the poll has waited.
long_poll_request poll_of(ajax_context& c) {
  long_poll_request poll;
  poll.session_id = c.request.session_id;
  poll.level = c.session.level;
  poll.connection_fd = c.request.connection.fd();
  return poll;
}
// After a poll whose client has closed: no answer, the connection ends.
bool answer_poll(ajax_context& c, const long_poll_request& poll) {
  if (!poll.client_gone) return true;
  c.request.close_after = true;
  c.answered = true;
  return true;
}

bool paccalls(ajax_context& c, str& reply) {
  if (c.id == 0) return true;
  long_poll_request poll = poll_of(c);
  reply = web_hooks.ajax_paccalls(c.id, c.domain, c.arg("token"), poll);
  return answer_poll(c, poll);
}
bool csta(ajax_context& c, str&) {
  str cmd = c.arg("cmd");
  if (cmd != "MakeCall" && cmd != "ClearCall" && cmd != "DirectedPickup")
    return false;
  if (c.items.body.empty()) return false;
  int status = 200;
  str reason, response;
  web_hooks.soap_http_request(c.items.body, status, reason, response,
                              &c.session);
  c.request.send_response(status, reason, str("application/xml"), response);
  return true;
}
bool sendim(ajax_context& c, str&) {
  int account = find_account(c.domain.to_int(), c.arg("im_dest"), false);
  if (account == 0) return false;
  deliver_instant_message(account, c.arg("im_msg"));
  return true;
}
bool wait_for_im(ajax_context& c, str& reply) {
  if (c.id == 0) return true;
  long_poll_request poll = poll_of(c);
  reply = web_hooks.ajax_wait_for_im(c.domain, c.id, poll);
  return answer_poll(c, poll);
}
bool call_list(ajax_context& c, str& reply) {
  long_poll_request poll = poll_of(c);
  reply =
      web_hooks.ajax_call_list(c.arg("domain"), c.domain, c.arg("token"), poll);
  return answer_poll(c, poll);
}

struct ajax_action {
  const char* name;
  ajax_row row;
  bool answers_itself;  // the row sends its own answer
};

const ajax_action actions[] = {
    {"verify_agents", verify_agents, false},
    {"verify_extension", verify_extension, false},
    {"verify_service_flag", verify_service_flag, false},
    {"search_suggest", search_suggest, false},
    {"acd_agents", acd_agents, false},
    {"acd_calls", acd_calls, false},
    {"pacusers", pacusers, false},
    {"pacqueue", pacqueue, false},
    {"pacconf", pacconf, false},
    {"pacdnd", pacdnd, false},
    {"paccalls", paccalls, false},
    {"csta", csta, true},
    {"sendim", sendim, false},
    {"wait_for_im", wait_for_im, false},
    {"call_list", call_list, false},
};

}  // namespace

void web_ajax_action(http_request& request, request_items& items) {
  http_session& s = request.session->second;
  ajax_context c{request, items, {}, s, s.variable(str("domain")), 0, false};
  c.id = s.variable_int(str("id"));
  int q = items.target.find(str("?"));
  if (q >= 0) parse_ajax_arguments(items.target.substr(q + 1), c.args);
  str action = c.arg("action");
  for (const ajax_action& a : actions) {
    if (action != a.name) continue;
    str reply;
    if (a.row(c, reply)) {
      if (!a.answers_itself && !c.answered)
        request.send_response(200, str("Ok"), str("text/xml"), reply);
      request.session = http_sessions.end();
      return;
    }
    break;
  }
  request.send_response(404, str("Not Found"), str("text/xml"), str());
  request.session = http_sessions.end();
}
