// The core's reset: every leg ended once in ascending port order and
// reported through DialogEND, nothing repeated afterwards, every container
// of the core empty; on an empty core nothing is sent.
#include <gtest/gtest.h>

#include "media/rtp/confmix.h"
#include "registrar/bindings.h"
#include "registrar/publish.h"
#include "registrar/trunk.h"
#include "sipleg_fixture.h"
#include "transport/destinations.h"
#include "transport/received_packets.h"
#include "transport/sip_connection.h"

namespace media_test {
namespace {

class core_reset : public sipleg_test {
 protected:
  void TearDown() override {
    clear_bindings();
    publishers.clear();
    sipleg_test::TearDown();
  }
  // An answered incoming leg of its own Call-ID at the port slot.
  int answered_at(int slot, const std::string& call_id) {
    call_port_next = slot;
    std::string text = invite_text();
    size_t at = text.find("leg-1@test");
    text.replace(at, 10, call_id);
    int i = incoming(received(text));
    EXPECT_EQ(i, slot);
    call_port& port = call_ports[i];
    port.replay_policy_queue();
    port.set_dialog_state(200, str("Ok"));
    std::string ack = request_text("ACK", 1);
    ack.replace(ack.find("leg-1@test"), 10, call_id);
    sip_packet a = received(ack);
    port.receive_request(a);
    wire();
    return i;
  }
  // The keys of the DialogEND messages posted, in order.
  static std::vector<std::string> ended() {
    std::vector<std::string> out;
    for (const std::string& t : ctrl_texts()) {
      size_t at = t.find("DialogEND");
      if (at == std::string::npos) continue;
      size_t open = t.find("<Call-ID>", at);
      size_t close = t.find("</Call-ID>", open);
      out.push_back(t.substr(open + 9, close - open - 9));
    }
    return out;
  }
};

TEST_F(core_reset, EndsEveryLegOnceAndEmptiesTheCore) {
  srv_run_mutex.lock();
  answered_at(7, "seven@test");
  answered_at(3, "three@test");
  reg_in& b = reg_ins[str("reg-1")];
  b.call_id = "reg-1";
  ipadr2regs.emplace(str("udp:10.0.0.5:5060"), str("reg-1"));
  publishers[str("201@h")].key = "201@h";
  publishers[str("201@h")].set_expiry(60);
  confmixs[9] = new confmix(9);
  dirty_hosts[str("10.9.9.9")] = rtimestamp::now();
  drop_ctrl_queue();

  soap_reset();

  std::vector<sip_packet> sent = wire(200);
  EXPECT_EQ(firsts(sent), (std::vector<std::string>{"BYE", "BYE"}));
  if (sent.size() == 2) EXPECT_EQ(text_of(sent[0].call_id), "three@test");
  EXPECT_EQ(ended(),
            (std::vector<std::string>{"three@test#own1", "seven@test#own1"}));
  EXPECT_EQ(call_port_index_size(), 0);
  EXPECT_EQ(call_port_index2_size(), 0);
  EXPECT_TRUE(call_ports[3].is_free());
  EXPECT_TRUE(call_ports[7].is_free());
  EXPECT_TRUE(reg_ins.empty());
  EXPECT_TRUE(ipadr2regs.empty());
  EXPECT_TRUE(publishers.empty());
  EXPECT_TRUE(confmixs.empty());
  EXPECT_TRUE(pending_packets.empty());
  EXPECT_EQ(received_packets_count(), 0);
  EXPECT_TRUE(dirty_hosts.empty());
  EXPECT_TRUE(sip_connections.empty());
  EXPECT_TRUE(srvtrunks.empty());
  // The BYEs are not repeated.
  EXPECT_TRUE(wire(700).empty());

  // An empty core: nothing sent, nothing told.
  drop_ctrl_queue();
  soap_reset();
  EXPECT_TRUE(wire(100).empty());
  EXPECT_TRUE(ctrl_texts().empty());
  srv_run_mutex.unlock();
}

}  // namespace
}  // namespace media_test
