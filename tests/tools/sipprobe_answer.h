// The answer command of sipprobe:
//   sipprobe answer [--sip-port N] [--code C] [--seconds S] [--log]
// Opens the SIP UDP and TCP ports on N (default 5060) and runs the SIP
// network and work-queue threads for S seconds (default 20). Every new
// INVITE gets one response with code C (default 200; a code from 101 to 199
// is sent reliably, with "Require: 100rel" and "RSeq: 1") through
// send_packet, which re-sends it until the ACK (or PRACK) comes. A PRACK
// stops the re-sends of the provisional response its RAck names and gets
// 200. Prints "invite CALL-ID CSEQ" and "prack CALL-ID RACK" as they come.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <thread>

#include "config/settings.h"
#include "foundation/host_network.h"
#include "foundation/log.h"
#include "foundation/run_locks.h"
#include "sip/methods.h"
#include "sip/sip_packet.h"
#include "sipprobe_send.h"
#include "transport/dispatch_hooks.h"
#include "transport/response_repetition.h"
#include "transport/send_packet.h"
#include "transport/sip_network.h"

namespace probe_answer {

inline std::set<str>& legs() {
  static std::set<str>& s = *new std::set<str>;
  return s;
}
inline int& answer_code() {
  static int code = 200;
  return code;
}

inline int find_leg(const str& key) { return legs().count(key) ? 0 : -1; }
inline int allocate_leg(const str& key) {
  legs().insert(key);
  return 0;
}

inline void receive(int, sip_packet& request) {
  if (request.method == m_invite) {
    printf("invite %.*s %u\n", request.call_id.length(), request.call_id.data(),
           request.cseq);
    fflush(stdout);
    int code = answer_code();
    sip_packet r(code, code >= 200 ? str("OK") : str("Session Progress"),
                 request);
    if (code < 200) {
      r.append_header("Require", "100rel");
      r.append_header("RSeq", "1");
    }
    send_packet(r);
  } else if (request.method == m_prack) {
    str rack = request.get_header("RAck");
    printf("prack %.*s %.*s\n", request.call_id.length(),
           request.call_id.data(), rack.length(), rack.data());
    fflush(stdout);
    stop_message_repetition(request.call_id, rack.word(1, " ").to_unsigned(),
                            rack.word(2, " "));
    sip_packet ok(200, "OK", request);
    send_packet(ok);
  }
}

inline int answer(int argc, char** argv) {
  str sip_port("5060");
  int seconds = 20;
  bool show_log = false;
  for (int i = 2; i < argc; ++i) {
    const char* a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : "";
    if (!strcmp(a, "--sip-port"))
      sip_port = v, ++i;
    else if (!strcmp(a, "--code"))
      answer_code() = atoi(v), ++i;
    else if (!strcmp(a, "--seconds"))
      seconds = atoi(v), ++i;
    else if (!strcmp(a, "--log"))
      show_log = true;
  }
  log_up = true;
  set_log_level(9);
  set_log_category(log_sip, true);
  set_log_length(-1);
  settings_assign_defaults();
  set_setting_raw(probe_send::setting_ip_sip_udp_port, sip_port);
  set_setting_raw(probe_send::setting_ip_sip_tcp_port, sip_port);
  set_setting_raw(probe_send::setting_ip_sip_tls_port, "0");
  read_network_config(str::null);
  dispatch_hooks.call_port_find = find_leg;
  dispatch_hooks.call_port_allocate = allocate_leg;
  dispatch_hooks.call_port_receive_request = receive;
  single_thread_mode = false;
  std::thread(run_pbxsrv_sip).detach();
  std::thread(run_sip_work_queue).detach();
  sleep(seconds);
  fflush(stdout);
  if (show_log) {
    log_mutex.lock();
    for (const log_entry& e : log_entries)
      fprintf(stderr, "log %d %.*s\n", e.level, e.text.length(), e.text.data());
    log_mutex.unlock();
  }
  fflush(stderr);
  _exit(0);
}

}  // namespace probe_answer
