// sipprobe serve --app MODE: a scripted application in place of call
// control, for the SIPp checks of the call legs.
//
// The call ports take part in dispatch; every core message that reaches
// ctrl_queue is printed as "bus NAME CALLID" followed by its text on one
// line, and the mode answers with the commands its script gives. The core's
// handlers of those commands come later: until then the script calls the
// call-port operations that the handlers will call, itself, on the SIP
// work-queue thread under srv_run_mutex.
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
// outgoing legs), --proxy URI (their outbound proxy).
//
// Test support only: not part of the installed program.
#pragma once

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bus/message_reader.h"
#include "bus/queues.h"
#include "foundation/callback.h"
#include "foundation/clock.h"
#include "foundation/text_util.h"
#include "foundation/timeout.h"
#include "media/callport/call_port.h"
#include "media/callport/call_port_hooks.h"
#include "media/codecs/codec_registry.h"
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
  std::map<std::string, bool> answered;    // legs seen connected
  std::vector<std::string> placed;         // keys of the outgoing legs
  int give_up_s = 0;                       // 0: never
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

// ---- actions (later: commands posted to srv_queue) ------------------------

// Ends the leg: SetDialogState 487.
inline void end_leg(const str& key) {
  int index = call_port_find_key(key);
  if (index < 0) return;
  say("app end " + text(key));
  call_ports[index].set_dialog_state(487, str("Request Terminated"));
}

inline void on_hangup_due(const str& key) { end_leg(key); }

// SetDialogState 1487: the call was completed elsewhere.
inline void on_give_up(const str& key) {
  int index = call_port_find_key(key);
  if (index < 0) return;
  say("app SetDialogState 1487 " + text(key));
  call_ports[index].set_dialog_state(1487, str("Request Terminated"));
}

// StartDialog: a new outgoing leg to the URI.
inline void start_dialog(const str& target) {
  str call_id = secret_random_alnum(12) + str("@probe");
  str tag = secret_random_alnum(8);
  int index = call_port_allocate(call_id, tag);
  if (index < 0) {
    say("app cannot allocate a port");
    return;
  }
  call_port& port = call_ports[index];
  port.setup(call_id + str("#") + tag);
  port.local_party = state().from;
  port.local_party.set_tag(tag);
  port.remote_party = name_addr(uri(target));
  port.state_known = true;
  port.accept_redirect = state().redirect;
  port.auth_user = state().user;
  port.auth_password = state().password;
  port.set_destination(target, state().proxy, str());
  codec_preference_parse(port, str(), false);
  state().placed.push_back(text(port.key));
  say("app StartDialog " + text(port.key) + " " + text(target));
  port.set_dialog_state(100, str("Trying"));
  if (state().give_up_s > 0)
    state().hangups[text(port.key)].set(sip_thread_queue,
                                        rtimestamp::from_s(state().give_up_s),
                                        callback(on_give_up, port.key));
}

// ---- the modes --------------------------------------------------------

// The leg answered: it ends after the hold time.
inline void leg_answered(const str& key) {
  std::string k = text(key);
  if (state().answered[k]) return;
  state().answered[k] = true;
  say("app answered " + k);
  int index = call_port_find_key(key);
  if (index >= 0) call_ports[index].set_dialog_state(200, str("Ok"));
  state().hangups[k].set(sip_thread_queue, rtimestamp::from_s(state().hold_s),
                         callback(on_hangup_due, key));
}

inline void call_mode_message(const str& name, const soap_reader& r) {
  if (name != str("DialogResponse")) return;
  if (r.number("Code", 0) / 100 == 2) leg_answered(message_key(r));
}

// Until DialogResponse reaches the bus, the answer shows in the port.
inline void call_mode_poll() {
  for (const std::string& k : state().placed) {
    int index = call_port_find_key(str(k.c_str()));
    if (index >= 0 && !call_ports[index].connect_time.is_zero())
      leg_answered(str(k.c_str()));
  }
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
  if (state().mode == "call") call_mode_poll();
  if (answer_mode()) answer_modes_poll();
  state().poll_job.set(sip_thread_queue, rtimestamp::from_ms(poll_ms),
                       callback(poll));
}

inline void on_start() { start_mode(); }

// Reads the options; false when there is no --app.
inline bool configure(int argc, char** argv) {
  bool on = false;
  for (int i = 2; i < argc; ++i) {
    if (strcmp(argv[i], "--redirect") == 0) state().redirect = true;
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
