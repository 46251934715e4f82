// sipprobe serve --app MODE: a scripted application in place of call
// control, for the SIPp checks of the call legs.
//
// The call ports take part in dispatch; every core message that reaches
// ctrl_queue is printed as "bus NAME CALLID" followed by its text on one
// line, and the mode answers with bus commands (SetDialogPolicy,
// SetDialogState, StartDialog, ConnectCalls) built by the application's
// builders and handled by the core's real handlers. Each command is
// printed as "app NAME KEY ..." when it is posted.
//
// Modes:
//   call:URI   one outgoing leg to URI at start; --hold N (default 2) is the
//              time after the answer before the leg ends with 487;
//              --give-up N ends it after N s, answered or not, with 1487
//              (completed elsewhere).
//   answer[:CODES], auth:USER:PASS, bridge:URI: incoming legs
//              (sipprobe_answer_modes.h).
//
// Options read here: --app MODE, --hold N, --from ADDRESS (the From of
// outgoing legs, default <sip:probe@127.0.0.1>), --redirect (outgoing legs
// follow a redirection), --user NAME and --password TEXT (the credentials of
// outgoing legs), --proxy URI (their outbound proxy), --dtmf (every leg
// reports its digits), --fax (every incoming leg gets FaxDetection "true"
// with its decision), --trunk NAME:FLAGS (a trunk of that name enters the
// core's list, FLAGS a comma list of "dtmf" and "analog" for its dtmf and
// analog_trunk flags, and outgoing legs are placed on it).
//
// Test support only: not part of the installed program.
#pragma once

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bus/call_state_messages.h"
#include "bus/message_reader.h"
#include "bus/outgoing_dialog_messages.h"
#include "bus/queues.h"
#include "bus/recording_messages.h"
#include "foundation/callback.h"
#include "foundation/clock.h"
#include "foundation/text_util.h"
#include "foundation/timeout.h"
#include "media/callport/call_port.h"
#include "media/callport/call_port_hooks.h"
#include "media/codecs/codec_registry.h"
#include "registrar/trunk.h"
#include "transport/dispatch_hooks.h"

namespace probe_app {

constexpr int poll_ms = 10;
constexpr int start_delay_ms = 300;

struct app_state {
  std::string mode;    // text before the first ":"
  std::string target;  // text after it
  int hold_s = 2;
  str from = str("<sip:probe@127.0.0.1>");
  bool redirect = false;
  str user;
  str password;
  str proxy;
  timeout poll_job;
  timeout start_job;
  std::map<std::string, timeout> hangups;  // by leg key
  std::set<std::string> answered;          // legs seen answered
  std::vector<std::string> placed;         // keys of the outgoing legs
  int give_up_s = 0;                       // 0: never
  bool dtmf = false;                       // --dtmf: every leg reports digits
  bool fax = false;                        // --fax: incoming legs detect fax
  str trunk;                               // --trunk: outgoing legs' trunk
};

inline app_state& state() {
  static app_state& s = *new app_state;
  return s;
}

inline std::string text(const str& s) {
  return std::string(s.data(), s.length());
}

inline void say(const std::string& line) {
  printf("%s\n", line.c_str());
  fflush(stdout);
}

// The local name and the content of the message element of a core text.
inline bool split_message(const str& message, str& name, str& content) {
  int body = message.find(str("<env:Body>"));
  if (body < 0) return false;
  str rest = message.substr(body + 10);
  if (rest.length() < 2 || rest[0] != '<') return false;
  int end = 1;
  while (end < rest.length() && rest[end] != '>' && rest[end] != ' ' &&
         rest[end] != '/')
    ++end;
  str qualified = rest.substr(1, end - 1);
  int colon = qualified.find(str(":"));
  name = colon < 0 ? qualified : qualified.substr(colon + 1);
  int open_end = rest.find(str(">"));
  str closing = str("</") + qualified + str(">");
  int close = rest.find(closing);
  content = close > open_end ? rest.substr(open_end + 1, close - open_end - 1)
                             : str();
  return true;
}

// The leg key of a core message: its Call-ID child (commands say CallID).
inline str message_key(const soap_reader& r) {
  return r.has("Call-ID") ? r.text("Call-ID") : r.text("CallID");
}

// ---- commands ---------------------------------------------------------------

// SetDialogState with the code and reason, files and loop as given, the
// digit report as --dtmf says.
inline void set_state(const str& key, int code, const str& reason,
                      const str& files = str(), bool loop = false) {
  say("app SetDialogState " + text(key) + " " + std::to_string(code));
  send_set_dialog_state(key, files, loop, false, str(), state().dtmf, code,
                        reason, str());
}

// Ends the leg: SetDialogState 487.
inline void end_leg(const str& key) {
  say("app end " + text(key));
  set_state(key, 487, str("Request Terminated"));
}

inline void on_hangup_due(const str& key) { end_leg(key); }

// SetDialogState 1487: the call was completed elsewhere.
inline void on_give_up(const str& key) {
  set_state(key, 1487, str("Request Terminated"));
}

// StartDialog: a new outgoing leg to the URI; returns its key.
inline str start_dialog(const str& target) {
  str key = secret_random_alnum(12) + str("@probe#") + secret_random_alnum(8);
  state().placed.push_back(text(key));
  say("app StartDialog " + text(key) + " " + text(target));
  send_start_dialog(key, target, state().from, target, state().proxy, str(),
                    str(), false, str(), str(), state().trunk, str(), str(),
                    false, state().user, state().password, str(),
                    state().redirect, str(), false, state().dtmf);
  if (state().give_up_s > 0)
    state().hangups[text(key)].set(sip_thread_queue,
                                   rtimestamp::from_s(state().give_up_s),
                                   callback(on_give_up, key));
  return key;
}

// ---- the call mode ----------------------------------------------------------

// The leg answered: it ends after the hold time.
inline void leg_answered(const str& key) {
  std::string k = text(key);
  if (!state().answered.insert(k).second) return;
  say("app answered " + k);
  set_state(key, 200, str("Ok"));
  state().hangups[k].set(sip_thread_queue, rtimestamp::from_s(state().hold_s),
                         callback(on_hangup_due, key));
}

inline void call_mode_message(const str& name, const soap_reader& r) {
  if (name != str("DialogResponse")) return;
  if (r.number("Code", 0) / 100 == 2) leg_answered(message_key(r));
}

}  // namespace probe_app

#include "sipprobe_answer_modes.h"

namespace probe_app {

inline void start_mode() {
  if (state().mode == "call") start_dialog(str(state().target.c_str()));
}

inline void on_message(const str& name, const str& content) {
  soap_reader r(content);
  if (state().mode == "call") call_mode_message(name, r);
  if (answer_mode()) answer_modes_message(name, r);
}

// ---- the frame ------------------------------------------------------------

inline void poll() {
  for (;;) {
    ctrl_queue_mutex.lock();
    if (ctrl_queue.empty()) {
      ctrl_queue_mutex.unlock();
      break;
    }
    str message = ctrl_queue.front();
    ctrl_queue.pop_front();
    ctrl_queue_mutex.unlock();
    str name, content;
    if (!split_message(message, name, content)) continue;
    soap_reader r(content);
    std::string line = text(message);
    for (char& c : line)
      if (c == '\r' || c == '\n') c = ' ';
    say("bus " + text(name) + " " + text(message_key(r)) + " " + line);
    on_message(name, content);
  }
  state().poll_job.set(sip_thread_queue, rtimestamp::from_ms(poll_ms),
                       callback(poll));
}

inline void on_start() { start_mode(); }

// --trunk NAME:FLAGS: the trunk enters the core's list before the threads
// run, with the flags named.
inline void add_trunk(const std::string& trunk_arg) {
  size_t colon = trunk_arg.find(':');
  std::string name = trunk_arg.substr(0, colon);
  std::string flags =
      colon == std::string::npos ? "" : trunk_arg.substr(colon + 1);
  state().trunk = str(name.c_str());
  trunk& t = srvtrunks[state().trunk];
  t.name = state().trunk;
  t.dtmf = flags.find("dtmf") != std::string::npos;
  t.analog_trunk = flags.find("analog") != std::string::npos;
}

// Reads the options; false when there is no --app.
inline bool configure(int argc, char** argv) {
  bool on = false;
  for (int i = 2; i < argc; ++i) {
    if (strcmp(argv[i], "--redirect") == 0) state().redirect = true;
    if (strcmp(argv[i], "--dtmf") == 0) state().dtmf = true;
    if (strcmp(argv[i], "--fax") == 0) state().fax = true;
    if (i + 1 >= argc) break;
    if (strcmp(argv[i], "--app") == 0) {
      std::string mode = argv[i + 1];
      size_t colon = mode.find(':');
      state().mode = mode.substr(0, colon);
      state().target = colon == std::string::npos ? "" : mode.substr(colon + 1);
      on = true;
    } else if (strcmp(argv[i], "--hold") == 0) {
      state().hold_s = atoi(argv[i + 1]);
    } else if (strcmp(argv[i], "--from") == 0) {
      state().from = str(argv[i + 1]);
    } else if (strcmp(argv[i], "--give-up") == 0) {
      state().give_up_s = atoi(argv[i + 1]);
    } else if (strcmp(argv[i], "--user") == 0) {
      state().user = str(argv[i + 1]);
    } else if (strcmp(argv[i], "--password") == 0) {
      state().password = str(argv[i + 1]);
    } else if (strcmp(argv[i], "--proxy") == 0) {
      state().proxy = str(argv[i + 1]);
    } else if (strcmp(argv[i], "--trunk") == 0) {
      add_trunk(argv[i + 1]);
    }
  }
  if (on) answer_modes_configure(argc, argv);
  return on;
}

// Before the SIP threads run: the call ports join dispatch, the codecs are
// registered and the first poll and the mode's start are scheduled.
inline void install() {
  codec_registry_init();
  call_port_fill_dispatch_hooks(dispatch_hooks);
  state().poll_job.set(sip_thread_queue, rtimestamp::from_ms(poll_ms),
                       callback(poll));
  state().start_job.set(sip_thread_queue, rtimestamp::from_ms(start_delay_ms),
                        callback(on_start));
}

}  // namespace probe_app
