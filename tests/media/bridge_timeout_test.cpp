// Bridging and monitoring commands, conference membership, and the media
// time-out and maximum duration jobs.
#include "media/rtp/confmix.h"
#include "rtp_fixture.h"

namespace media_test {
namespace {

std::vector<int> slot_sources(int port) {
  return {call_ports[port].output_slots[0].source,
          call_ports[port].output_slots[1].source};
}

class bridge_test : public rtp_test {
 protected:
  void SetUp() override {
    rtp_test::SetUp();
    for (const char* tag : {"a", "b", "c", "d"})
      ports.push_back(media_leg(tag, far));
  }
  str k(int n) { return key_of(ports[size_t(n)]); }
  void connect_calls(std::vector<int> which) {
    std::vector<str> keys;
    for (int w : which) keys.push_back(k(w));
    for (size_t i = 0; i < which.size(); ++i) {
      std::vector<str> others;
      for (size_t j = 0; j < which.size(); ++j)
        if (j != i) others.push_back(keys[j]);
      call_ports[ports[size_t(which[i])]].connect_peers(others);
    }
    for (int w : which) call_ports[ports[size_t(w)]].set_passthrough();
  }
  far_end far;
  std::vector<int> ports;
};

TEST_F(bridge_test, ChangeRtpDestBuildsOneDirectionAtATime) {
  int a = ports[0], b = ports[1];
  call_ports[a].add_peer(k(1));
  EXPECT_EQ(slot_sources(b), (std::vector<int>{a, -1}));
  EXPECT_EQ(slot_sources(a), (std::vector<int>{-1, -1}));
  call_ports[b].add_peer(k(0));
  EXPECT_EQ(slot_sources(a), (std::vector<int>{b, -1}));
  call_ports[a].remove_peer(k(1));
  EXPECT_EQ(slot_sources(b), (std::vector<int>{-1, -1}));
  EXPECT_TRUE(call_ports[a].peers.empty());
  call_ports[a].add_peer(str("nobody#x"));  // unknown key: nothing
  EXPECT_TRUE(call_ports[a].peers.empty());
}

TEST_F(bridge_test, ConnectCallsThreeThenTwo) {
  int a = ports[0], b = ports[1], c = ports[2];
  connect_calls({0, 1, 2});
  EXPECT_EQ(slot_sources(a), (std::vector<int>{b, c}));
  EXPECT_EQ(slot_sources(b), (std::vector<int>{a, c}));
  EXPECT_EQ(slot_sources(c), (std::vector<int>{a, b}));
  connect_calls({0, 1});
  EXPECT_EQ(slot_sources(c), (std::vector<int>{-1, -1}));
  // A and B still hear C: C's own peers did not change.
  EXPECT_EQ(slot_sources(a), (std::vector<int>{b, c}));
  EXPECT_EQ(slot_sources(b), (std::vector<int>{a, c}));
}

TEST_F(bridge_test, FourKeysFillTwoSlotsAndLogTheRest) {
  connect_calls({0, 1, 2, 3});
  int d = ports[3];
  EXPECT_EQ(slot_sources(d), (std::vector<int>{ports[0], ports[1]}));
  EXPECT_EQ(log_count("No free output slot on call#d for call#c", 4), 1);
  EXPECT_EQ(log_count("No free output slot on call#a for call#d", 4), 1);
}

TEST_F(bridge_test, ListenerTakesAPortOutOfPassThroughAndBack) {
  int a = ports[0], b = ports[1], l = ports[2];
  bridge(a, b);
  ASSERT_EQ(call_ports[a].passthrough, 1);
  call_ports[a].add_monitor(k(2));
  EXPECT_EQ(slot_sources(l)[0], a + output_source_monitored);
  EXPECT_EQ(call_ports[a].passthrough, 0);
  call_ports[a].remove_monitor(k(2));
  EXPECT_EQ(slot_sources(l)[0], -1);
  EXPECT_EQ(call_ports[a].passthrough, 1);
}

TEST_F(bridge_test, FreeingAMonitoredPortEndsTheListener) {
  int a = ports[0], l = ports[2];
  call_ports[a].add_monitor(k(2));
  call_port_free(a);
  EXPECT_EQ(log_count("Monitored call on call#c ended", 5), 1);
  EXPECT_TRUE(call_ports[l].is_free());
  EXPECT_TRUE(call_ports[a].is_free());
}

TEST_F(bridge_test, ConferenceMembership) {
  call_port& p = call_ports[ports[0]];
  p.set_conference(3);
  ASSERT_EQ(confmixs_count(), 1);
  EXPECT_EQ(slot_sources(ports[0])[0], output_source_mixer);
  p.set_conference(5);
  EXPECT_EQ(confmixs_count(), 1);
  EXPECT_EQ(confmixs.count(3), 0u);
  ASSERT_EQ(confmixs.count(5), 1u);
  ASSERT_EQ(confmixs[5]->members.size(), 1u);
  EXPECT_EQ(confmixs[5]->members.count(ports[0]), 1u);
  EXPECT_EQ(slot_sources(ports[0])[0], output_source_mixer);
  // Joining and leaving set the conference time-out (10 at least).
  set_setting_raw(setting_timeout_conference, str("4"));
  p.set_conference(0);
  EXPECT_EQ(confmixs_count(), 0);
  EXPECT_EQ(p.media_timeout, 10);
  EXPECT_EQ(slot_sources(ports[0])[0], -1);
}

class timeout_test : public rtp_test {
 protected:
  int answered_leg() {
    int i = leg("call", "t");
    call_port& p = call_ports[i];
    p.local_party = name_addr(uri(str("sip:100@pbx.example")));
    p.remote_party = name_addr(uri(str("sip:200@phone.example")));
    p.remote_source.address = ip_from_text(str("192.0.2.7"));
    p.remote_source.port = 5060;
    return i;
  }
  std::string admin_email() {
    for (const std::string& t : ctrl_texts())
      if (t.find("AdminEmail") != std::string::npos) return t;
    return std::string();
  }
};

TEST_F(timeout_test, ConnectedTimeoutHasATenSecondFloor) {
  set_setting_raw(setting_timeout_connected, str("5"));
  int i = leg("call", "f");
  EXPECT_EQ(call_ports[i].media_timer.remaining_s(), 10);
  EXPECT_EQ(call_ports[i].media_timeout, 10);
}

TEST_F(timeout_test, RecentMediaReArmsForTheRemainder) {
  int i = answered_leg();
  call_port& p = call_ports[i];
  p.media_timeout = 10;
  p.last_rtp_time = rtimestamp::now();
  p.last_rtp_time += rtimestamp::from_s(-9);
  call_port::rtp_hangup(i);
  EXPECT_FALSE(p.is_free());
  EXPECT_EQ(p.media_timer.remaining_s(), 1);
}

TEST_F(timeout_test, NoMediaAfterMediaFlowed) {
  int i = answered_leg();
  call_port& p = call_ports[i];
  p.media_timeout = 10;
  p.packets_received = 57;
  p.packets_sent = 200;
  p.last_rtp_time = rtimestamp::now();
  p.last_rtp_time += rtimestamp::from_s(-11);
  call_port::rtp_hangup(i);
  EXPECT_EQ(log_count("RTP Timeout on call#t", 5), 1);
  EXPECT_TRUE(p.is_free());
  std::string mail = admin_email();
  EXPECT_NE(mail.find("email_rtp_timeout"), std::string::npos) << mail;
  EXPECT_NE(mail.find("The call between sip:100@pbx.example and "
                      "sip:200@phone.example has been disconnected because of "
                      "media timeout (10 seconds), 57/200 packets have been "
                      "received/sent"),
            std::string::npos)
      << mail;
}

TEST_F(timeout_test, NeverSentIsAnUnconnectedCall) {
  int i = answered_leg();
  call_ports[i].media_timeout = 10;
  call_port::rtp_hangup(i);  // last_rtp_time zero: past at once
  EXPECT_EQ(log_count("Unconnected call call#t", 5), 1);
  std::string mail = admin_email();
  EXPECT_NE(mail.find("email_call_timeout"), std::string::npos) << mail;
  EXPECT_NE(mail.find("because no media session was establised "
                      "(source=192.0.2.7:5060)"),
            std::string::npos)
      << mail;
}

TEST_F(timeout_test, AfterDisconnectNoReasonAndNoMail) {
  int i = answered_leg();
  call_ports[i].sip_active = false;
  call_ports[i].set_rtp_timeout(8);  // as disconnect arms it
  EXPECT_EQ(call_ports[i].media_timer.remaining_s(), 8);
  call_port::rtp_hangup(i);
  EXPECT_TRUE(call_ports[i].is_free());
  EXPECT_EQ(admin_email(), "");
}

TEST_F(timeout_test, MaximumDuration) {
  set_setting_raw(setting_max_call_duration, str("0"));
  int i = leg("call", "z");
  EXPECT_FALSE(call_ports[i].duration_timer.is_armed());
  set_setting_raw(setting_max_call_duration, str("20"));
  int j = leg("call", "d");
  EXPECT_EQ(call_ports[j].duration_timer.remaining_s(), 20);
  call_port::abs_hangup(j);
  EXPECT_EQ(log_count("Maximum call duration on call#d", 5), 1);
  EXPECT_TRUE(call_ports[j].is_free());
}

TEST_F(timeout_test, NegativeIndexOnlyLogs) {
  call_port::rtp_hangup(-1);
  call_port::abs_hangup(-1);
  EXPECT_EQ(log_count("RTP Timeout: Call -1 not found", 2), 1);
  EXPECT_EQ(log_count("Maximum call duration: Call -1 not found", 2), 1);
}

TEST_F(timeout_test, FreedPortKeepsNoJobs) {
  set_setting_raw(setting_max_call_duration, str("20"));
  int i = leg("call", "r");
  call_port_free(i);
  EXPECT_FALSE(call_ports[i].media_timer.is_armed());
  EXPECT_FALSE(call_ports[i].duration_timer.is_armed());
}

}  // namespace
}  // namespace media_test
