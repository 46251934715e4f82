// The incoming-leg modes of the scripted application (sipprobe_app.h):
//   answer[:CODES]   the policy is found "false"; the decision is one dialog
//                    state per code, 1 s apart (default "180,200"); a code
//                    may carry its reason ("486 Busy Here"); --dtmf turns on
//                    the digit report.
//   auth:USER:PASS   as answer, but the policy asks for USER and PASS with
//                    the host of the caller's From as realm.
//   bridge:URI       the decision places a leg B to URI; B's 18x rings the
//                    caller with 183, B's 200 answers both and connects
//                    them through the core's ConnectCalls handler (media
//                    start and pass-through choice included), B's final error
//                    ends the caller with its code, and either side's hang-up
//                    ends the other with 487.
// The policy and the decision are taken when a leg asks for them (the port
// shows it); the bus messages GetDialogPolicy and GetDialogState are
// printed as well once their builders post them.
//
// Test support only: not part of the installed program.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bus/media_path_messages.h"
#include "foundation/callback.h"
#include "foundation/timeout.h"
#include "media/callport/call_port.h"

namespace probe_app {

struct dialog_code {
  int code = 0;
  str reason;
};

struct answer_state {
  std::vector<dialog_code> codes;
  bool dtmf = false;
  str user, password;             // auth mode
  std::set<std::string> decided;  // legs whose decision started
  std::map<std::string, std::vector<timeout>> jobs;  // by leg key
  std::map<std::string, std::string> other;          // bridge: A <-> B
  std::set<std::string> rung, connected, ended;
};

inline answer_state& answers_state() {
  static answer_state& s = *new answer_state;
  return s;
}

inline const char* reason_of(int code) {
  switch (code) {
    case 180:
    case 183: return "Ringing";
    case 200: return "Ok";
    case 486: return "Busy Here";
    case 487: return "Request Terminated";
    default: return "Unknown";
  }
}

// "183,200" or "486 Busy Here": the codes of the answer mode.
inline void parse_codes(const std::string& list) {
  answer_state& a = answers_state();
  a.codes.clear();
  std::string rest = list.empty() ? "180,200" : list;
  size_t at = 0;
  while (at <= rest.size()) {
    size_t comma = rest.find(',', at);
    std::string item = rest.substr(
        at, comma == std::string::npos ? std::string::npos : comma - at);
    if (!item.empty()) {
      dialog_code c;
      c.code = atoi(item.c_str());
      size_t blank = item.find(' ');
      c.reason = blank == std::string::npos
                     ? str(reason_of(c.code))
                     : str(item.substr(blank + 1).c_str());
      a.codes.push_back(c);
    }
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
}

// SetDialogState on the leg of the key (nothing when it is gone).
inline void set_state(const str& key, int code, const str& reason) {
  int index = call_port_find_key(key);
  if (index < 0) return;
  call_port& port = call_ports[index];
  if (!port.has_route_set()) {
    call_port_free(index);
    return;
  }
  say("app SetDialogState " + text(key) + " " + std::to_string(code));
  port.state_known = true;
  if (answers_state().dtmf) port.set_report_dtmf(true);
  port.set_dialog_state(code, reason);
  // As the SetDialogState handler does: the media start, unless the state
  // ended the leg.
  if (!port.is_free() && port.key == key) port.start_rtp();
}

inline void state_job(const str& key, int n) {
  const std::vector<dialog_code>& codes = answers_state().codes;
  if (n < 0 || n >= static_cast<int>(codes.size())) return;
  set_state(key, codes[n].code, codes[n].reason);
}

// The policy of an incoming leg that asked for it.
inline void give_policy(call_port& port) {
  say("app SetDialogPolicy " + text(port.key));
  if (state().mode == "auth") {
    port.realm = port.remote_party.get_uri().host();
    port.auth_user = answers_state().user;
    port.auth_password = answers_state().password;
  }
  port.replay_policy_queue();
}

inline void start_bridge(call_port& a) {
  str a_key = a.key;
  int before = call_port_index_size();
  start_dialog(str(state().target.c_str()));
  if (call_port_index_size() == before || state().placed.empty()) return;
  std::string b = state().placed.back();
  answers_state().other[text(a_key)] = b;
  answers_state().other[b] = text(a_key);
}

// The decision of an incoming leg that asked for it.
inline void decide(call_port& port) {
  std::string k = text(port.key);
  answer_state& a = answers_state();
  if (!a.decided.insert(k).second) return;
  if (state().mode == "bridge") {
    start_bridge(port);
    return;
  }
  std::vector<timeout>& jobs = a.jobs[k];
  jobs.resize(a.codes.size());
  for (size_t n = 0; n < a.codes.size(); ++n)
    jobs[n].set(sip_thread_queue, rtimestamp::from_s(static_cast<int>(n)),
                callback(state_job, port.key, static_cast<int>(n)));
}

inline bool answer_mode() {
  return state().mode == "answer" || state().mode == "auth" ||
         state().mode == "bridge";
}

inline void answer_modes_poll() {
  for (int i = 0; i < call_port_count; ++i) {
    call_port& port = call_ports[i];
    if (port.is_free() || !port.incoming) continue;
    if (port.policy_asked && !port.policy_known) give_policy(port);
    if (port.state_asked && !port.state_known) decide(port);
  }
  // bridge: B's progress shows in its port until DialogResponse is posted.
  if (state().mode != "bridge") return;
  answer_state& a = answers_state();
  for (const auto& [b, caller] : a.other) {
    if (std::find(state().placed.begin(), state().placed.end(), b) ==
        state().placed.end())
      continue;
    int index = call_port_find_key(str(b.c_str()));
    if (index < 0) continue;
    call_port& leg_b = call_ports[index];
    if (!leg_b.connect_time.is_zero() && a.connected.insert(b).second) {
      set_state(str(caller.c_str()), 200, str("Ok"));
      set_state(str(b.c_str()), 200, str("Ok"));
      if (call_port_find_key(str(caller.c_str())) >= 0) {
        // The core's ConnectCalls handler: peers, media start, pass-through.
        soap_connect_calls(
            str(("<CallID>" + caller + "</CallID><CallID>" + b + "</CallID>")
                    .c_str()));
        say("app ConnectCalls " + caller + " " + b);
      }
    } else if (leg_b.connect_time.is_zero() && !leg_b.route_sets.empty() &&
               leg_b.route_sets.size() > 1 && a.rung.insert(b).second) {
      set_state(str(caller.c_str()), 183, str("Ringing"));
    }
  }
}

// DialogResponse of B and DialogHangup of either side in bridge mode.
inline void answer_modes_message(const str& name, const soap_reader& r) {
  if (state().mode != "bridge") return;
  answer_state& a = answers_state();
  str id = r.text("Call-ID");
  std::string k = text(id.empty() ? r.text("CallID") : id);
  auto other = a.other.find(k);
  if (other == a.other.end()) return;
  if (name == str("DialogResponse")) {
    int code = r.number("Code", 0);
    if (code >= 300 && a.ended.insert(other->second).second)
      set_state(str(other->second.c_str()), code, r.text("Explanation"));
    else if (code > 100 && code < 200 && a.rung.insert(k).second)
      set_state(str(other->second.c_str()), 183, str("Ringing"));
  } else if (name == str("DialogHangup")) {
    a.ended.insert(k);
    if (a.ended.insert(other->second).second)
      set_state(str(other->second.c_str()), 487, str("Request Terminated"));
  }
}

// Reads the options of these modes.
inline void answer_modes_configure(int argc, char** argv) {
  for (int i = 2; i < argc; ++i)
    if (strcmp(argv[i], "--dtmf") == 0) answers_state().dtmf = true;
  if (state().mode == "answer") parse_codes(state().target);
  if (state().mode == "auth") {
    parse_codes(std::string());
    const std::string& t = state().target;
    size_t colon = t.find(':');
    answers_state().user = str(t.substr(0, colon).c_str());
    answers_state().password =
        str(colon == std::string::npos ? "" : t.substr(colon + 1).c_str());
  }
}

}  // namespace probe_app
