// What the IVR node does with an output: route, end, run its action list or
// ask its decision server.
#include "callcontrol/call_ending.h"
#include "callcontrol/call_statistics.h"
#include "callcontrol/calls.h"
#include "callcontrol/client_matter_code.h"
#include "callcontrol/extcall.h"
#include "callcontrol/extension_settings.h"
#include "callcontrol/mailbox_prefix.h"
#include "callcontrol/routing.h"
#include "callcontrol/trunk_numbers.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "foundation/regex.h"
#include "records/http_client.h"
#include "records/soap_requests.h"
#include "services/attendant.h"
#include "services/ivr_node.h"
#include "sip/status_codes.h"
#include "sip/uri.h"

namespace {
void log_line(int level, const str& text) {
  if (log_enabled(log_app, level)) log_write(log_app, level, text, str::null);
}

// The value of parameter name in "a=1&b=2"; empty names are ignored.
str action_parameter(const str& params, const char* name) {
  // The last of several equal names wins: "a=1&a=2" gives "2". A name without "=" gives an empty
  // value, the same as a missing one.
  str value;
  for (int i = 0;; ++i) {
    str pair = params.field(i, '&');
    // An empty pair ends the loop only when nothing follows, so "a=1&&b=2" still reaches b.
    if (pair.empty() && params.field_rest(i, '&').empty()) break;
    int eq = pair.find(str("="));
    str n = eq >= 0 ? pair.left(eq) : pair;
    if (!n.empty() && n == name) value = eq >= 0 ? pair.substr(eq + 1) : str();
  }
  return value;
}
}  // namespace

// The blank-separated rules are tried in order, and the first with a non-empty result decides. act
// gets use_server false, so the result is routed directly, past the decision server and the check
// for keyed numbers.
bool ivr_node::initial_match(const str& text, const str& expressions) {
  for (int i = 0;; ++i) {
    str rule = expressions.word(i, str(" \t\r\n"));
    if (rule.empty()) return false;
    str result = regex_substitute(text, rule);
    if (result.empty()) continue;
    log_line(
        7, str::format("IVR Node: Go to %s because of initial match", &result));
    act(result, false);
    return true;
  }
}

// A call from an extension that came over no trunk may dial anything. Other callers reach just
// known accounts and numbers with a mailbox prefix, so an outside caller's keys can't place calls
// to arbitrary numbers.
bool ivr_node::keyed_destination_allowed(const str& target) const {
  int trunk = call_incoming_trunk(row);
  int caller = calls.get(call_find_primary(row), col_extension).to_int();
  if (!trunk && is_extension_account(caller)) return true;
  int found = 0, found_domain = domain;
  uri target_uri(target);
  if (find_account_by_sip_uri(target_uri, found, found_domain) && found)
    return true;
  if (strip_mailbox_prefix(found_domain, target_uri.user())) return true;
  str from = trunk ? "trunk " + trunks.get(trunk, col_name)
                   : str("a caller without account");
  log_line(3, str::format("IVR Node: Call %s from %s may not dial %s with "
                          "its keys",
                          &key, &from, &target));
  return false;
}

void ivr_node::route_to(const str& destination, bool keyed) {
  // The number is kept because row is cleared before the call is passed on. With row 0, act and
  // bye return at once, so a call handed on can't be routed or ended a second time through them.
  int call_row = row;
  str target = make_sip_uri(destination, domain).to_string();
  if (keyed && !keyed_destination_allowed(target)) {
    row = 0;
    handed_on = true;
    hangup_call(call_row, sip_forbidden, c_forbidden);
    return;
  }
  call_set_stat_state(call_row, str::null);
  str to = calls.get(call_row, col_to);
  row = 0;
  handed_on = true;
  route_call(account, call_row, target, to);
}

void ivr_node::bye() {
  if (!row) return;
  int call_row = row;
  row = 0;
  handed_on = true;
  hangup_call(call_row, sip_request_terminated, c_request_terminated);
}

// With no server the output is the destination itself: "700" is routed and an empty output ends
// the call. use_server also becomes route_to's keyed argument, so with it set the destination is
// checked against what the caller may dial.
void ivr_node::act(const str& output, bool use_server) {
  if (!row) return;
  str server = use_server ? ivrnodes.get(config, col_soap_uri) : str();
  if (!config) server = str::null;
  if (server.empty()) {
    if (output.empty())
      bye();
    else
      route_to(output, use_server);
    return;
  }
  // "action:goto?dest=700" has the scheme "action" and leaves "goto?dest=700" as the list for
  // run_actions; other values are taken as the address of a server.
  str scheme_text = server.field(0, ':');
  if (scheme_text.equals_nocase("action")) {
    int colon = server.find(str(":"));
    run_actions(output, server.substr(colon + 1));
    return;
  }
  str body = soap_ivr_input(key, output, calls.get(row, col_from),
                            calls.get(row, col_to), calls.get(row, col_source));
  str scheme, address, path;
  url_split(server, scheme, address, path);
  http_client_request(key, scheme, address, path, str("POST"), body,
                      str("SOAPAction: IvrInput\r\nContent-Type: text/xml\r\n"),
                      ivr_node_http_reply, answer_deadline_ms());
}

// The output names the account to work on, in the node's domain.
// "set?name=x&value=1:goto?dest=700" changes that account and then routes the call. The list is
// split at ":" first, so a parameter value can't hold one.
void ivr_node::run_actions(const str& output, const str& list) {
  int target = find_account(domain, output, false);
  // Only the caller's own extension, or an administrator, may be changed.
  int call_row = row;
  bool may_change =
      target && (calls.get(call_row, col_extension).to_int() == target ||
                 call_from_admin(call_row));
  for (int i = 0;; ++i) {
    str action = list.field(i, ':');
    if (action.empty() && list.field_rest(i, ':').empty()) break;
    if (action.empty()) continue;
    int q = action.find(str("?"));
    str name = q >= 0 ? action.left(q) : action;
    str params = q >= 0 ? action.substr(q + 1) : str();
    // These two work on the account and still run after a goto or bye; cmc, goto and bye need the
    // call and are passed over once handed_on is set.
    bool changes_account = name == "dialplan" || name == "set";
    if (changes_account && !target) {
      log_line(3, str::format("IVR Node: User %s not found", &output));
      continue;
    }
    if (changes_account && !may_change) {
      log_line(3,
               str::format("IVR Node: Caller may not change user %s", &output));
      continue;
    }
    if (name == "dialplan") {
      str plan = action_parameter(params, "plan");
      // The plan is looked up by name within the node's domain, so a plan of another domain isn't
      // found; the account stores the row number.
      int plan_row =
          dial_plan.find2(col_name, plan, col_domain, str(domain, 1));
      if (!plan_row) {
        log_line(3, str::format("IVR Node: Dial plan %s not found", &plan));
        continue;
      }
      log_line(8, str::format("IVR Node: Set dial plan for u %s to %s", &output,
                              &plan));
      users.set(target, col_dial_plan, str(plan_row, 1), false, false);
      users.save_row(target, false);
    } else if (name == "set") {
      str setting = action_parameter(params, "name");
      if (setting.empty()) {
        log_line(3, str("IVR Node: Parameter not set"));
        continue;
      }
      set_extension_setting(target, setting, action_parameter(params, "value"));
    } else if (name == "cmc") {
      if (handed_on) continue;
      if (!target) {
        log_line(3, str::format("IVR Node: User %s not found", &output));
        continue;
      }
      call_set_cmc(call_row, action_parameter(params, "value"));
    } else if (name == "goto") {
      if (handed_on) continue;
      str dest = action_parameter(params, "dest");
      if (dest.empty()) {
        log_line(3, str("IVR Node: Destination missing for goto"));
        continue;
      }
      // The destination comes from the action list, not from the keys, so it isn't held to the
      // keyed check.
      route_to(dest, false);
    } else if (name == "bye") {
      if (handed_on) continue;
      bye();
    } else {
      log_line(3, str::format("IVR Node: Unknown action %s", &name));
    }
  }
}
