// A virtual clock over sip_thread_queue and a fake wire for the client
// transaction and response re-send tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/clock.h"
#include "foundation/ip_address.h"
#include "foundation/timeout.h"
#include "sip/sip_packet.h"
#include "sip/transport_name.h"
#include "transport/destinations.h"
#include "transport/dialog_cseqs.h"
#include "transport/pending_packet.h"
#include "transport/response_repetition.h"

inline std::string text(const str& s) {
  return std::string(s.data(), s.length());
}

// Runs sip_thread_queue on a virtual clock: waiting moves every entry ahead
// by the same amount, which keeps their order.
struct virtual_clock {
  int64_t now_ms = 0;

  static void shift(int64_t ns) {
    timeout_lock.lock();
    for (auto& e : sip_thread_queue.entries)
      const_cast<rtimestamp&>(e.first).value -= ns;
    timeout_lock.unlock();
  }

  // Fires every entry due up to limit_ms, in order, and stops there.
  void run_until(int64_t limit_ms) {
    for (;;) {
      timeout_lock.lock();
      if (sip_thread_queue.entries.empty()) {
        timeout_lock.unlock();
        break;
      }
      int64_t wait_ns = sip_thread_queue.entries.begin()->first.value -
                        rtimestamp::now().value;
      timeout_lock.unlock();
      if (wait_ns < 0) wait_ns = 0;
      if (now_ms * 1000000 + wait_ns > limit_ms * 1000000) {
        shift(limit_ms * 1000000 - now_ms * 1000000);
        now_ms = limit_ms;
        return;
      }
      shift(wait_ns);
      now_ms += (wait_ns + 500000) / 1000000;
      sip_thread_queue.fire_first();
    }
    now_ms = limit_ms;
  }
};

struct sent_message {
  int64_t at_ms;
  str socket_key;
  sip_destination destination;
  sip_packet packet;
  str bytes;
};

// The fake wire and owner of the transaction tests; one fixture at a time.
struct wire_log {
  static wire_log* current;
  virtual_clock* clock = nullptr;
  std::vector<sent_message> sent;
  std::vector<sip_packet> delivered;
  std::vector<std::string> trusted;  // "trunk udp:1.2.3.4:5060", "finish trunk"
  // Destinations whose send fails at once.
  std::vector<sip_destination> refused;
  bool answer = true;  // the challenge fake adds a header
  int answers = 0;

  static bool send(const str& key, const sip_destination& d, const str& bytes) {
    for (const sip_destination& r : current->refused)
      if (r == d) return false;
    sent_message m{current->clock->now_ms, key, d, sip_packet(), bytes};
    m.packet.parse(bytes);
    current->sent.push_back(m);
    return true;
  }
  static ip_port local(const str&, int transport, const str&) {
    ip_port a;
    a.address = ip_from_text("127.0.0.1");
    a.port = 5060;
    return a;
  }
  static void deliver(sip_packet& r) { current->delivered.push_back(r); }
  static bool challenge(sip_packet& request, const std::vector<str>& www,
                        const std::vector<str>& proxy, const str& user,
                        const str& password, int) {
    current->answers++;
    if (!current->answer || www.empty()) return false;
    request.append_header("Authorization", str("Digest username=\"") + user +
                                               "\",response=\"x\"");
    return true;
  }
  static void trusted_add(const str& trunk, int transport, const ip_port& a) {
    current->trusted.push_back(text(trunk) + " " +
                               text(transport_ip_port_to_text(transport, a)));
  }
  static void trusted_finish(const str& trunk) {
    current->trusted.push_back("finish " + text(trunk));
  }
};
inline wire_log* wire_log::current = nullptr;

class transaction_test : public ::testing::Test {
 protected:
  virtual_clock clock;
  wire_log wire;
  dns_answer_source* dns_before = transaction_dns;

  void SetUp() override {
    transaction_layer_reset();
    dialog_cseqs.clear();
    timeout_lock.lock();
    sip_thread_queue.entries.clear();
    timeout_lock.unlock();
    wire.clock = &clock;
    wire_log::current = &wire;
    transaction_hooks.send = wire_log::send;
    transaction_hooks.local_address = wire_log::local;
    transaction_hooks.deliver = wire_log::deliver;
    transaction_hooks.answer_challenge = wire_log::challenge;
    transaction_hooks.add_to_trusted = wire_log::trusted_add;
    transaction_hooks.finish_trusted_address = wire_log::trusted_finish;
    transaction_dns = nullptr;
  }
  void TearDown() override {
    transaction_layer_reset();
    dialog_cseqs.clear();
    transaction_hooks = default_transaction_links();
    transaction_dns = dns_before;
    wire_log::current = nullptr;
  }

  static sip_packet request(const char* method, const char* target,
                            const char* call_id = "call-1@test") {
    sip_packet r(method, name_addr("<sip:alice@example.test>;tag=f1"),
                 name_addr("<sip:bob@example.test>"), call_id, method);
    r.request_uri = target;
    return r;
  }

  // The response a peer would send to a message the fake wire carried.
  static sip_packet answer(const sent_message& m, int code,
                           const char* reason) {
    sip_packet r(code, reason, m.packet);
    r.to.set_tag("t1");
    return r;
  }

  std::vector<int64_t> send_times() const {
    std::vector<int64_t> out;
    for (const sent_message& m : wire.sent) out.push_back(m.at_ms);
    return out;
  }
};
