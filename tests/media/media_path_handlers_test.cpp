// The media path commands from the builders through the core's dispatcher
// to real call ports: who feeds whom, listeners, and the pass-through mode.
#include <gtest/gtest.h>

#include <set>

#include "bus/dispatch.h"
#include "bus/envelope.h"
#include "bus/media_path_messages.h"
#include "bus/outgoing_dialog_messages.h"
#include "bus/queues.h"
#include "port_fixture.h"

namespace {

using media_test::port_test;

// Hands every text posted to the core to its dispatcher, as pbxsrv_soap does.
void run_posted() {
  while (!srv_queue.empty()) {
    str text = srv_queue.front();
    srv_queue.pop_front();
    srv_soap_dispatch(text);
  }
  srv_queue_timeout.clear();
}

class MediaPaths : public port_test {
 protected:
  void SetUp() override {
    port_test::SetUp();
    srv_queue.clear();
    a = leg("a", "1");
    b = leg("b", "2");
    c = leg("c", "3");
    d = leg("d", "4");
  }
  void TearDown() override {
    srv_queue.clear();
    srv_queue_timeout.clear();
    port_test::TearDown();
  }
  std::set<int> peers(int p) const { return call_ports[p].peers; }
  int a = -1, b = -1, c = -1, d = -1;
};

TEST_F(MediaPaths, ConnectCallsJoinsExactlyTheNamedLegs) {
  call_ports[a].add_peer(str("c#3"));  // a fed c before
  send_connect_calls(str("a#1"), str("b#2"));
  run_posted();
  EXPECT_EQ(peers(a), std::set<int>{b});
  EXPECT_EQ(peers(b), std::set<int>{a});
  EXPECT_TRUE(call_ports[a].media_started);
  EXPECT_TRUE(call_ports[b].media_started);
  // Both directions were in place when the mode was chosen: each leg has its
  // one source and relays.
  EXPECT_EQ(call_ports[a].passthrough, 1);
  EXPECT_EQ(call_ports[b].passthrough, 1);
}

TEST_F(MediaPaths, ConnectCallsWithThreeKeysAndWithAnEmptyOne) {
  srv_soap_dispatch(soap_envelope(
      str("<qmx:ConnectCalls><CallID>a#1</CallID><CallID>b#2</CallID>"
          "<CallID>c#3</CallID><CallID>gone#9</CallID></qmx:ConnectCalls>")));
  EXPECT_EQ(peers(a), (std::set<int>{b, c}));
  EXPECT_EQ(peers(b), (std::set<int>{a, c}));
  EXPECT_EQ(peers(c), (std::set<int>{a, b}));

  call_ports[d].add_peer(str("a#1"));
  send_connect_calls(str(""), str("d#4"));
  run_posted();
  EXPECT_TRUE(peers(d).empty());
  EXPECT_TRUE(call_ports[d].media_started);
}

// Barge-in: four one-way paths make a three-way call. Teach leaves out the
// path from the coach (a) to the partner (c) of the target (b).
TEST_F(MediaPaths, BargeInAndTeach) {
  struct path {
    const char* from;
    const char* to;
  };
  const path barge[] = {
      {"a#1", "b#2"}, {"a#1", "c#3"}, {"b#2", "a#1"}, {"c#3", "a#1"}};
  const path teach[] = {{"a#1", "b#2"}, {"b#2", "a#1"}, {"c#3", "a#1"}};
  send_connect_calls(str("b#2"), str("c#3"));
  for (const path& p : barge) send_change_rtp_dest(str(p.from), str(p.to));
  run_posted();
  EXPECT_EQ(peers(a), (std::set<int>{b, c}));
  EXPECT_EQ(peers(b), (std::set<int>{a, c}));
  EXPECT_EQ(peers(c), (std::set<int>{a, b}));

  send_connect_calls(str("b#2"), str("c#3"));
  send_connect_calls(str(""), str("a#1"));
  for (const path& p : teach) send_change_rtp_dest(str(p.from), str(p.to));
  run_posted();
  EXPECT_EQ(peers(a), std::set<int>{b});
  EXPECT_EQ(peers(b), (std::set<int>{a, c}));
  EXPECT_EQ(peers(c), (std::set<int>{a, b}));
  EXPECT_TRUE(call_ports[a].media_started);
}

TEST_F(MediaPaths, ChangeRtpDestAddsAndRemoves) {
  srv_soap_dispatch(soap_envelope(str(
      "<qmx:ChangeRTPDest><CallID>a#1</CallID><Add>b#2</Add>"
      "<Add>gone#9</Add><Add>c#3</Add><Sub>b#2</Sub></qmx:ChangeRTPDest>")));
  EXPECT_EQ(peers(a), std::set<int>{c});
  // A key without a port changes nothing and logs nothing.
  media_test::log_capture_start();
  send_change_rtp_dest(str("gone#9"), str("a#1"));
  run_posted();
  EXPECT_TRUE(media_test::log_texts().empty());
  EXPECT_TRUE(peers(b).empty());
}

TEST_F(MediaPaths, SetListenerAddsAndRemovesMonitors) {
  send_set_listener(str("a#1"), str("b#2"), str(""));
  run_posted();
  EXPECT_EQ(call_ports[a].monitors, std::set<int>{b});
  EXPECT_TRUE(peers(a).empty());
  send_set_listener(str("a#1"), str(""), str(""));
  run_posted();
  EXPECT_EQ(call_ports[a].monitors, std::set<int>{b});
  send_set_listener(str("a#1"), str(""), str("b#2"));
  run_posted();
  EXPECT_TRUE(call_ports[a].monitors.empty());
}

TEST_F(MediaPaths, SetCodecs) {
  call_port& p = call_ports[a];
  send_set_codecs(str("a#1"), str("pcma"), true);
  run_posted();
  ASSERT_FALSE(p.offer_codecs.empty());
  EXPECT_EQ(p.offer_codecs.front(), codec_alaw);
  EXPECT_TRUE(p.codec_locked);
  std::vector<int> defaults = call_ports[b].offer_codecs;
  srv_soap_dispatch(soap_envelope(
      str("<qmx:SetCodecs><CallID>a#1</CallID><CodecLock>FALSE</CodecLock>"
          "</qmx:SetCodecs>")));
  EXPECT_EQ(p.offer_codecs, defaults);
  EXPECT_FALSE(p.codec_locked);
  srv_soap_dispatch(soap_envelope(
      str("<qmx:SetCodecs><CallID>a#1</CallID><CodecLock>True</CodecLock>"
          "</qmx:SetCodecs>")));
  EXPECT_TRUE(p.codec_locked);
}

}  // namespace
