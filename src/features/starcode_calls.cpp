// The star codes that act on calls in progress: park, transfer, and barge,
// teach or listen on another extension's call; and the agent codes.
#include "callcontrol/call_ending.h"
#include "callcontrol/call_statistics.h"
#include "callcontrol/calls.h"
#include "callcontrol/extension_settings.h"
#include "callcontrol/permission_lists.h"
#include "callcontrol/routing.h"
#include "callcontrol/trunk_numbers.h"
#include "callcontrol/voicemail_entries.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "features/feature_calls.h"
#include "features/pickup.h"
#include "foundation/log.h"
#include "foundation/wildcard.h"
#include "sip/uri.h"

namespace {

const str unavail("unavail");
const str blank(" ");

void note(const str& line) {
  if (log_enabled(log_app, 5)) log_write(log_app, 5, line, str::null);
}

bool matches_a_word(const str& name, const str& patterns) {
  for (int i = 0;; ++i) {
    str pattern = patterns.word(i, blank);
    if (pattern.empty()) return false;
    if (wildcard_match(name, pattern)) return true;
  }
}

bool begins_with(const str& text, const str& prefix) {
  return !prefix.empty() && text.length() >= prefix.length() &&
         text.left(prefix.length()) == prefix;
}

}  // namespace

str starcode_call::code_agent(const str& number) {
  str login_code = domains.get(domain, col_code_agent_login);
  str logout_code = domains.get(domain, col_code_agent_logout);
  bool login = !login_code.empty() && number == login_code;
  bool logout = !logout_code.empty() && number == logout_code;
  if (login && logout) {
    logout = get_extension_setting(account, col_agent_login) == str::t;
    login = !logout;
  }
  if (login || logout) {
    str who = user_at_domain(account);
    note(str::format(login ? "Agent %s logged in" : "Agent %s logged out",
                     &who));
    set_extension_setting(account, col_agent_login, login ? str::t : str::f);
    voicemail_calls.send_extension_status_email(account);
    return str(login ? "agent_login" : "agent_logout");
  }
  login = begins_with(number, login_code);
  logout = begins_with(number, logout_code);
  if (!login && !logout) return str();
  str argument =
      number.substr(login ? login_code.length() : logout_code.length());
  int queue = find_account(domain, argument, false);
  if (!queue || users.get(queue, col_type) != t_acds) return str();
  int q = users.get(queue, col_id).to_int();
  str name = user_alias_name(account);
  if (!matches_a_word(name, acds.get(q, col_jump))) return str();
  str others;
  int count = 0;
  str agents = acds.get(q, col_agents);
  for (int i = 0;; ++i) {
    str agent = agents.word(i, blank);
    if (agent.empty()) break;
    if (agent == name) continue;
    others = others.empty() ? agent : others + " " + agent;
    ++count;
  }
  if (login) {
    acds.set(q, col_agents, others.empty() ? name : name + " " + others, true,
             true);
    note(str::format("Agent %s logged into %s", &name, &argument));
    return str("agent_login");
  }
  int least = acds.get(q, col_minstaff).to_int();
  if (count > least) {
    acds.set(q, col_agents, others, true, true);
    note(str::format("Agent %s logged out from %s", &name, &argument));
    return str("agent_logout");
  }
  note(str::format(
      "Agent %s attempted to to log out from %s, but the minimum number of "
      "%d agents in the queue does not allow that",
      &name, &argument, least));
  return unavail;
}

str starcode_call::code_park(const str& argument) {
  if (argument.empty() && get_extension_setting(account, col_orbits) == "*")
    return str("pe");
  int orbit = park_call(account, row, argument);
  if (!orbit) return str("park_failed");
  ivr_var1 = user_alias_name(orbit);
  return str("park");
}

str starcode_call::code_transfer(const str& argument) {
  if (argument.empty()) {
    note(str("Transfer: No destination behind the code"));
    return unavail;
  }
  int held = find_other_call(account, row);
  if (!held) return unavail;
  int partner = call_partner(held);
  if (!partner) return unavail;
  call_set_stat_state(partner, str());
  hangup_referencing_calls(calls.get(partner, col_id));
  route_call(account, partner, make_sip_uri(argument, domain).to_string(),
             str());
  return str("trans");
}

str starcode_call::code_tap(const str& mode, const str& argument) {
  const char* no_account;
  const char* no_permission;
  const char* no_call;
  const str* column;
  if (mode == str("barge")) {
    no_account = "Call barge in to %s failed, user not found";
    no_permission = "Call barge in to %s failed, No permission";
    no_call = "Call barge in: No call found";
    column = &col_barge;
  } else if (mode == str("teach")) {
    no_account = "Teach to %s failed, user not found";
    no_permission = "Teach to %s failed, No permission";
    no_call = "Teach: No call found";
    column = &col_teach;
  } else {
    no_account = "Listen to %s failed, user not found";
    no_permission = "Listen to %s failed, No permission";
    no_call = "Listen: No call found";
    column = &col_listen;
  }
  int target = find_account(domain, argument, false);
  if (!target) {
    note(str::format(no_account, &argument));
    return str();
  }
  if (!account_in_list(account, target, *column)) {
    note(str::format(no_permission, &argument));
    return str();
  }
  int call = calls.find(col_extension, str(target, 1));
  if (!call) {
    note(str(no_call));
    return str();
  }
  return intercept_call(call, row, mode) ? str("tap") : str();
}
