// The trunk tests' fixture: the core's trunks driven as the bus and the
// transport drive them. SetupTrunk goes through the core's handler, every
// request the trunks send is caught at the send hook, responses are made to
// the last REGISTER and handed to response dispatch's trunk entry, STUN
// traffic is caught at the trunks' network links and the DNS cache is a
// map the test fills. Jobs are left on sip_thread_queue; a test runs one by
// taking it from the trunk (run_job).
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../support/temp_dir.h"
#include "bus/queues.h"
#include "config/settings.h"
#include "foundation/ip_address.h"
#include "foundation/log.h"
#include "foundation/run_locks.h"
#include "foundation/xml.h"
#include "registrar/bus_handlers.h"
#include "registrar/registrar_hooks.h"
#include "registrar/trunk.h"
#include "registrar/trunk_cycle.h"
#include "registrar/trunk_handlers.h"
#include "registrar/trunk_stun.h"
#include "transport/dialog_cseqs.h"
#include "transport/dispatch_hooks.h"

namespace trunk_testing {

inline std::string text(const str& s) {
  return std::string(reinterpret_cast<const char*>(s.data()), s.length());
}
inline str to_str(const std::string& s) {
  return str(s.c_str(), int(s.size()));
}

inline std::vector<sip_packet>& sent() {
  static std::vector<sip_packet> list;
  return list;
}
inline void capture(sip_packet& p) { sent().push_back(p); }

struct datagram {
  std::string socket;
  std::string to;  // "address:port"
  std::string bytes;
};
inline std::vector<datagram>& datagrams() {
  static std::vector<datagram> list;
  return list;
}
inline bool capture_datagram(const str& key, const ip_port& to,
                             const str& bytes) {
  datagrams().push_back({text(key), text(ip_port_to_text(to)), text(bytes)});
  return true;
}

// The DNS cache of the test: "type name" -> answer; a missing entry is
// not cached, and its request is counted.
inline std::map<std::string, std::string>& dns_cache() {
  static std::map<std::string, std::string> cache;
  return cache;
}
inline std::vector<std::string>& dns_requests() {
  static std::vector<std::string> list;
  return list;
}
inline std::vector<callback>& dns_completions() {
  static std::vector<callback> list;
  return list;
}
inline std::string dns_key(const str& name, int type) {
  return std::to_string(type) + " " + text(name);
}
inline bool fake_lookup(const str& name, int type, str& result) {
  auto it = dns_cache().find(dns_key(name, type));
  if (it == dns_cache().end()) return false;
  result = to_str(it->second);
  return true;
}
inline str fake_follow(const str& name) { return name; }
inline void fake_request(const str& name, int type, const callback& done) {
  dns_requests().push_back(dns_key(name, type));
  dns_completions().push_back(done);
}
inline str fake_udp_port(const ip_port&) { return str("udp:192.0.2.10:5060"); }

class trunk_test : public ::testing::Test {
 protected:
  // An empty log at level 9 with the trunks' categories on (also the
  // repetition limit starts over).
  static void fresh_log() {
    log_reset_state();
    log_up = true;
    set_log_level(9);
    set_log_length(-1);
    for (int c : {log_sip, log_register, log_trunk}) set_log_category(c, true);
  }
  void SetUp() override {
    settings_assign_defaults();
    fresh_log();
    set_trunk_line_key_path(to_str(dir / "line.key"));
    trunks_clear();
    dialog_cseqs.clear();
    ctrl_queue.clear();
    sent().clear();
    datagrams().clear();
    dns_cache().clear();
    dns_requests().clear();
    dns_completions().clear();
    saved_hooks = dispatch_hooks;
    saved_network = trunk_network;
    registrar_fill_dispatch_hooks(dispatch_hooks);
    dispatch_hooks.send_packet = capture;
    trunk_network = trunk_network_links{fake_lookup, fake_follow, fake_request,
                                        capture_datagram, fake_udp_port};
    registrar_set_bus_handlers();
    srv_run_mutex.lock();
  }
  void TearDown() override {
    trunks_clear();
    srv_run_mutex.unlock();
    dispatch_hooks = saved_hooks;
    trunk_network = saved_network;
    dialog_cseqs.clear();
    ctrl_queue_timeout.clear();
    ctrl_queue.clear();
    log_reset_state();
    settings_assign_defaults();
  }

  // SetupTrunk with the children given (texts escaped here).
  void setup(const std::vector<std::pair<std::string, std::string>>& children) {
    std::string content;
    for (const auto& [name, value] : children)
      content += "<" + name + ">" + text(xml_escape(to_str(value))) + "</" +
                 name + ">";
    soap_setup_trunk(to_str(content));
  }
  // A plain registering trunk "1" without proxy or STUN.
  void setup_plain(std::vector<std::pair<std::string, std::string>> more = {}) {
    std::vector<std::pair<std::string, std::string>> c = {
        {"Name", "1"},          {"TrunkName", "Provider"},
        {"Account", "alice"},   {"Registrar", "Reg.Example.com"},
        {"Password", "secret"}, {"Expires", "3600"}};
    for (auto& m : more) c.push_back(m);
    setup(c);
  }

  trunk& t(const char* name = "1") { return srvtrunks.at(str(name)); }

  // A response to the last REGISTER sent, with extra header lines.
  sip_packet response_to_last(int code, const std::string& reason,
                              const std::string& extra = "",
                              int transport = 1) {
    EXPECT_FALSE(sent().empty());
    const sip_packet& r = sent().back();
    std::string head = "SIP/2.0 " + std::to_string(code) + " " + reason +
                       "\r\nVia: SIP/2.0/UDP 192.0.2.10:5060;branch=z9hG4bK1"
                       "\r\nFrom: " +
                       text(r.from.to_string()) +
                       "\r\nTo: " + text(r.to.to_string()) + ";tag=reg" +
                       "\r\nCall-ID: " + text(r.call_id) +
                       "\r\nCSeq: " + std::to_string(r.cseq) + " REGISTER\r\n" +
                       extra + "Content-Length: 0\r\n\r\n";
    sip_packet p;
    p.parse(to_str(head));
    p.source.address = ip_from_text(str("203.0.113.2"));
    p.source.port = 5060;
    p.transport = transport;
    p.local_socket = str("udp:192.0.2.10:5060");
    return p;
  }
  bool respond(int code, const std::string& reason,
               const std::string& extra = "", int transport = 1) {
    sip_packet p = response_to_last(code, reason, extra, transport);
    return trunk_register_response(p);
  }

  // Children of the last TrunkStatus posted; empty map when none.
  std::map<std::string, std::string> last_status() {
    std::map<std::string, std::string> out;
    for (auto it = ctrl_queue.rbegin(); it != ctrl_queue.rend(); ++it) {
      std::string whole = text(*it);
      size_t a = whole.find("<qmx:TrunkStatus>");
      if (a == std::string::npos) continue;
      for (const char* child : {"Trunk", "Message", "Minor"}) {
        std::string open = std::string("<") + child + ">";
        size_t b = whole.find(open, a);
        if (b == std::string::npos) continue;
        b += open.size();
        size_t e = whole.find(std::string("</") + child + ">", b);
        out[child] = text(xml_unescape(to_str(whole.substr(b, e - b))));
      }
      break;
    }
    return out;
  }
  int status_count() {
    int n = 0;
    for (const str& m : ctrl_queue)
      if (text(m).find("<qmx:TrunkStatus>") != std::string::npos) ++n;
    return n;
  }

  static bool logged(const std::string& line, int level = -1) {
    log_mutex.lock();
    bool found = false;
    for (const log_entry& e : log_entries)
      if (text(e.text) == line && (level < 0 || e.level == level)) found = true;
    log_mutex.unlock();
    return found;
  }
  static bool logged_part(const std::string& part) {
    log_mutex.lock();
    bool found = false;
    for (const log_entry& e : log_entries)
      if (text(e.text).find(part) != std::string::npos) found = true;
    log_mutex.unlock();
    return found;
  }

  // Runs a job now, as sip_thread_queue would when it is due.
  static void run_job(timeout& job, void (*f)(const str&), const str& name) {
    ASSERT_TRUE(job.is_armed());
    job.clear();
    f(name);
  }

  temp_dir dir;
  dispatch_hook_table saved_hooks;
  trunk_network_links saved_network{};
};

}  // namespace trunk_testing
