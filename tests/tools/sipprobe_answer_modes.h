// The incoming-leg modes of the scripted application (sipprobe_app.h):
//   answer[:CODES]   the policy is found "false"; the decision is one dialog
//                    state per code, 1 s apart (default "180,200"); a code
//                    may carry its reason ("486 Busy Here").
//   auth:USER:PASS   as answer, but the policy asks for USER and PASS with
//                    the host of the caller's From as realm.
//   bridge:URI       the decision places a leg B to URI; B's 18x rings the
//                    caller with 183, B's 200 answers both and connects
//                    them, B's final error ends the caller with its code, and
//                    either side's hang-up ends the other with 487.
// Each GetDialogPolicy is answered with SetDialogPolicy, after
// --policy-delay MS when given (default at once); --trusted LIST makes the
// policy found with that trusted address list. Each GetDialogState starts
// the decision. --play FILES (with --loop) goes with every provisional
// dialog state.
//
// Test support only: not part of the installed program.
#pragma once

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bus/dialog_policy_messages.h"
#include "bus/media_path_messages.h"
#include "foundation/callback.h"
#include "foundation/timeout.h"
#include "sip/name_addr.h"

namespace probe_app {

struct dialog_code {
  int code = 0;
  str reason;
};

struct answer_state {
  std::vector<dialog_code> codes;
  str user, password;  // auth mode
  str trusted;         // --trusted
  bool found = false;  // auth mode or --trusted
  int policy_delay_ms = -1;
  str files;  // --play
  bool loop = false;
  std::set<std::string> decided;                     // legs decided
  std::map<std::string, std::vector<timeout>> jobs;  // by leg key
  std::map<std::string, timeout> policy_jobs;        // by leg key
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

// A dialog state of the answer modes: provisional ones play --play.
inline void answer_state_of(const str& key, int code, const str& reason) {
  const answer_state& a = answers_state();
  bool provisional = code < 200;
  set_state(key, code, reason, provisional ? a.files : str(),
            provisional && a.loop);
}

inline void state_job(const str& key, int n) {
  const std::vector<dialog_code>& codes = answers_state().codes;
  if (n < 0 || n >= static_cast<int>(codes.size())) return;
  answer_state_of(key, codes[n].code, codes[n].reason);
}

// SetDialogPolicy for the leg; realm is the host of the caller's From.
inline void give_policy(const str& key, const str& realm) {
  const answer_state& a = answers_state();
  say("app SetDialogPolicy " + text(key));
  if (!a.found) {
    send_set_dialog_policy(false, false, key, str(), str(), str(), str(),
                           str());
    return;
  }
  send_set_dialog_policy(true, false, key, a.trusted, realm, a.user, a.password,
                         str());
}

inline void policy_job(const str& key, const str& realm) {
  give_policy(key, realm);
}

inline void on_get_dialog_policy(const soap_reader& r) {
  str key = message_key(r);
  str realm = name_addr(r.text("From")).get_uri().host();
  answer_state& a = answers_state();
  if (a.policy_delay_ms < 0) {
    give_policy(key, realm);
    return;
  }
  a.policy_jobs[text(key)].set(sip_thread_queue,
                               rtimestamp::from_ms(a.policy_delay_ms),
                               callback(policy_job, key, realm));
}

inline void start_bridge(const str& a_key) {
  str b = start_dialog(str(state().target.c_str()));
  answers_state().other[text(a_key)] = text(b);
  answers_state().other[text(b)] = text(a_key);
}

// The decision of an incoming leg that asked for it.
inline void decide(const str& key) {
  std::string k = text(key);
  answer_state& a = answers_state();
  if (!a.decided.insert(k).second) return;
  if (state().fax) send_fax_detection(key, true);
  if (state().mode == "bridge") {
    start_bridge(key);
    return;
  }
  std::vector<timeout>& jobs = a.jobs[k];
  jobs.resize(a.codes.size());
  for (size_t n = 0; n < a.codes.size(); ++n)
    jobs[n].set(sip_thread_queue, rtimestamp::from_s(static_cast<int>(n)),
                callback(state_job, key, static_cast<int>(n)));
}

inline bool answer_mode() {
  return state().mode == "answer" || state().mode == "auth" ||
         state().mode == "bridge";
}

// B answered: both legs are connected, then get 200. The bus drain lets the
// RTP thread run between two commands: joined first, neither leg starts
// its media alone, so every packet relayed has its source.
inline void bridge_connect(const std::string& b, const std::string& caller) {
  answer_state& a = answers_state();
  if (!a.connected.insert(b).second) return;
  str ka(caller.c_str()), kb(b.c_str());
  say("app ConnectCalls " + caller + " " + b);
  send_connect_calls(ka, kb);
  set_state(ka, 200, str("Ok"));
  set_state(kb, 200, str("Ok"));
}

// DialogResponse of B and DialogHangup of either side in bridge mode.
inline void bridge_message(const str& name, const soap_reader& r) {
  answer_state& a = answers_state();
  std::string k = text(message_key(r));
  auto other = a.other.find(k);
  if (other == a.other.end()) return;
  std::string caller = other->second;
  if (name == str("DialogResponse")) {
    int code = r.number("Code", 0);
    if (code >= 300 && a.ended.insert(caller).second)
      set_state(str(caller.c_str()), code, r.text("Explanation"));
    else if (code / 100 == 2)
      bridge_connect(k, caller);
    else if (code > 100 && code < 200 && a.rung.insert(k).second)
      set_state(str(caller.c_str()), 183, str("Ringing"));
  } else if (name == str("DialogHangup")) {
    a.ended.insert(k);
    if (a.ended.insert(caller).second)
      set_state(str(caller.c_str()), 487, str("Request Terminated"));
  }
}

inline void answer_modes_message(const str& name, const soap_reader& r) {
  if (name == str("GetDialogPolicy"))
    on_get_dialog_policy(r);
  else if (name == str("GetDialogState"))
    decide(message_key(r));
  else if (state().mode == "bridge")
    bridge_message(name, r);
}

// Reads the options of these modes.
inline void answer_modes_configure(int argc, char** argv) {
  answer_state& a = answers_state();
  for (int i = 2; i < argc; ++i) {
    if (strcmp(argv[i], "--loop") == 0) a.loop = true;
    if (i + 1 >= argc) continue;
    if (strcmp(argv[i], "--policy-delay") == 0) {
      a.policy_delay_ms = atoi(argv[i + 1]);
    } else if (strcmp(argv[i], "--trusted") == 0) {
      a.trusted = str(argv[i + 1]);
      a.found = true;
    } else if (strcmp(argv[i], "--play") == 0) {
      a.files = str(argv[i + 1]);
    }
  }
  if (state().mode == "answer") parse_codes(state().target);
  if (state().mode == "auth") {
    parse_codes(std::string());
    const std::string& t = state().target;
    size_t colon = t.find(':');
    a.user = str(t.substr(0, colon).c_str());
    a.password =
        str(colon == std::string::npos ? "" : t.substr(colon + 1).c_str());
    a.found = true;
  }
}

}  // namespace probe_app
