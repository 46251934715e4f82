#include <netinet/in.h>
#include <netinet/ip.h>
#include <sys/socket.h>

#include <set>

#include "foundation/ip_address.h"
#include "media/callport/call_port_hooks.h"
#include "media/codecs/codec_mapping.h"
#include "port_fixture.h"
#include "transport/challenge_answer.h"
#include "transport/dialog_cseqs.h"
#include "transport/dispatch_hooks.h"

namespace {

using media_test::port_test;

int tos_of(const udp_socket& s) {
  int tos = 0;
  socklen_t n = sizeof tos;
  getsockopt(s.fd(), IPPROTO_IP, IP_TOS, &tos, &n);
  return tos;
}

str bound_address4(const udp_socket& s) {
  sockaddr_in a{};
  socklen_t n = sizeof a;
  getsockname(s.fd(), reinterpret_cast<sockaddr*>(&a), &n);
  return str(&a.sin_addr, 4);
}

class CallPortTable : public port_test {};

TEST_F(CallPortTable, RtpPortChoiceFollowsTheRange) {
  struct {
    const char* begin;
    const char* end;
    int low, high;  // every port in low..high, even
    int must_see;   // a port that must occur among the draws; 0 none
  } cases[] = {
      {"0", "0", 49152, 57342, 0},
      {"50000", "50000", 49152, 57342, 0},
      {"60000", "50000", 49152, 57342, 0},
      {"-100", "50000", 49152, 57342, 0},
      {"60000", "70000", 49152, 57342, 0},
      {"65500", "65536", 65500, 65534, 0},
      {"50001", "50011", 50000, 50010, 50000},
  };
  for (const auto& c : cases) {
    call_port_settings_reset_for_test();
    set_setting_raw(setting_port_begin, str(c.begin));
    set_setting_raw(setting_port_end, str(c.end));
    std::set<int> seen;
    int highest = 0;
    for (int i = 0; i < 2000; ++i) {
      int p = rtp_port_choose();
      EXPECT_EQ(p % 2, 0) << c.begin;
      EXPECT_GE(p, c.low) << c.begin;
      EXPECT_LE(p, c.high) << c.begin;
      seen.insert(p);
      highest = std::max(highest, p);
    }
    if (c.must_see) EXPECT_TRUE(seen.count(c.must_see)) << c.begin;
    // The fallback end is 57344, not the settings' default 64512.
    if (c.low == 49152) EXPECT_GT(highest, 57000) << c.begin;
    if (c.low == 65500) EXPECT_EQ(highest, 65534);
  }
  // Read once: a later change takes effect only after a restart.
  set_setting_raw(setting_port_begin, str("20000"));
  set_setting_raw(setting_port_end, str("20010"));
  for (int i = 0; i < 200; ++i) EXPECT_GE(rtp_port_choose(), 50000);
}

TEST_F(CallPortTable, SocketsOfALeg) {
  set_setting_raw(setting_port_bind4, str("127.0.0.1"));
  int a = leg("ports-a", "t1");
  ASSERT_GE(a, 0);
  call_port& p = call_ports[a];
  ASSERT_TRUE(p.rtp_socket4.is_open());
  ASSERT_TRUE(p.rtcp_socket4.is_open());
  ASSERT_TRUE(p.rtp_socket6.is_open());
  ASSERT_TRUE(p.rtcp_socket6.is_open());
  int port = p.rtp_socket4.local_port();
  EXPECT_EQ(port % 2, 0);
  EXPECT_EQ(p.rtcp_socket4.local_port(), port + 1);
  EXPECT_EQ(p.rtp_socket6.local_port(), port);
  EXPECT_EQ(p.rtcp_socket6.local_port(), port + 1);
  EXPECT_EQ(bound_address4(p.rtp_socket4), loopback4());
  EXPECT_EQ(bound_address4(p.rtcp_socket4), loopback4());
  EXPECT_EQ(tos_of(p.rtp_socket4), 0xB8);
  EXPECT_EQ(tos_of(p.rtcp_socket4), 0xB8);
  EXPECT_EQ(p.local_sdp.media[0].port, str(port, 1));

  // The bindings were read at the first call: "bogus" changes nothing now.
  set_setting_raw(setting_port_bind4, str("bogus"));
  int b = leg("ports-b", "t1");
  EXPECT_EQ(bound_address4(call_ports[b].rtp_socket4), loopback4());
}

TEST_F(CallPortTable, UnreadableBindingBindsToAny) {
  set_setting_raw(setting_port_bind4, str("bogus"));
  int a = leg("ports-c", "t1");
  EXPECT_EQ(bound_address4(call_ports[a].rtp_socket4), str(char(0), 4));
}

TEST_F(CallPortTable, AddressFamiliesInUse) {
  system_ipv6 = false;
  int a = leg("fam-a", "t1");
  EXPECT_TRUE(call_ports[a].rtp_socket4.is_open());
  EXPECT_TRUE(call_ports[a].rtcp_socket4.is_open());
  EXPECT_FALSE(call_ports[a].rtp_socket6.is_open());
  EXPECT_FALSE(call_ports[a].rtcp_socket6.is_open());

  system_ipv4 = false;
  int b = leg("fam-b", "t1");
  call_port& p = call_ports[b];
  EXPECT_FALSE(p.rtp_socket4.is_open() || p.rtcp_socket4.is_open() ||
               p.rtp_socket6.is_open() || p.rtcp_socket6.is_open());
  p.negotiate_codecs();
  p.build_local_media();
  EXPECT_EQ(p.local_sdp.media[0].port, "0");
}

TEST_F(CallPortTable, ExhaustedRangeIsLoggedOnceAndTheLegGoesOn) {
  set_setting_raw(setting_port_begin, str("50000"));
  set_setting_raw(setting_port_end, str("50002"));
  system_ipv6 = false;
  udp_socket holder;
  ASSERT_TRUE(holder.open(50000, str::null, false));
  media_test::log_capture_start(2);
  int a = leg("full-a", "t1");
  ASSERT_GE(a, 0);
  EXPECT_EQ(media_test::log_count("Could not allocate new ports!", 1), 1);
  EXPECT_FALSE(call_ports[a].rtp_socket4.is_open());
  EXPECT_EQ(call_ports[a].local_sdp.media[0].port, "0");
  EXPECT_EQ(call_port_find(str("full-a"), str("t1")), a);
}

TEST_F(CallPortTable, FullTableAndRotatingSearch) {
  media_test::raise_file_limit();
  system_ipv6 = false;
  for (int i = 0; i < call_port_count; ++i)
    ASSERT_EQ(leg("fill", str::format("t%d", i).c_str()), i);
  EXPECT_EQ(call_port_next, 0);
  EXPECT_EQ(call_port_allocate(str("fill"), str("one-more")), -1);
  EXPECT_EQ(call_port_next, 0);
  EXPECT_EQ(call_port_index_size(), call_port_count);

  call_port_free(5);
  EXPECT_EQ(leg("fill", "again5"), 5);
  EXPECT_EQ(call_port_next, 6);
  call_port_free(2);
  call_port_free(300);
  // The search goes on from slot 6: it reaches 300 before it wraps to 2.
  EXPECT_EQ(leg("fill", "x"), 300);
  EXPECT_EQ(leg("fill", "y"), 2);
}

// New incoming legs that have not passed their caller's test hold at most
// half the table, the oldest going first; a proven leg is never taken, and
// a full table of proven legs refuses.
TEST_F(CallPortTable, UnprovenLegsHoldABoundedShareOldestFreedFirst) {
  media_test::raise_file_limit();
  system_ipv6 = false;
  int proven = call_port_allocate_unproven(str("caller#p"));
  ASSERT_GE(proven, 0);
  call_port_proven(call_ports[proven]);
  std::vector<int> flood;
  for (int i = 0; i < unproven_port_limit + 3; ++i)
    flood.push_back(call_port_allocate_unproven(str::format("flood%d#t", i)));
  EXPECT_EQ(call_port_unproven_count(), unproven_port_limit);
  // The three oldest went; the proven leg and the newest stay.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(call_port_find_key(str::format("flood%d#t", i)), -1) << i;
  EXPECT_GE(call_port_find_key(str::format("flood%d#t", 3)), 0);
  EXPECT_EQ(call_port_find_key(str("caller#p")), proven);
  // Proven legs fill the rest (the first of them finds the share full and
  // frees one more); a new leg still gets a port.
  int others = call_port_count - 1 - unproven_port_limit;
  for (int i = 0; i < others; ++i) {
    int p = call_port_allocate_unproven(str::format("good%d#t", i));
    ASSERT_GE(p, 0) << i;
    call_port_proven(call_ports[p]);
  }
  EXPECT_EQ(call_port_unproven_count(), unproven_port_limit - 1);
  EXPECT_GE(call_port_allocate_unproven(str("late#t")), 0);
  // An outgoing leg takes the oldest unproven one's port when none is free.
  while (call_port_allocate(str("out"), str::format("o%d", call_port_next)) >=
         0)
    ;
  EXPECT_EQ(call_port_unproven_count(), 0);
  EXPECT_EQ(call_port_allocate_unproven(str("refused#t")), -1);
  // A freed unproven leg leaves the count.
  EXPECT_EQ(call_port_find_key(str("late#t")), -1);
}

TEST_F(CallPortTable, KeysAndCallIds) {
  int a = leg("cid", "a");
  int b = leg("cid", "b");
  EXPECT_EQ(call_port_find(str("cid"), str("a")), a);
  EXPECT_EQ(call_port_find_key(str("cid#b")), b);
  EXPECT_EQ(call_port_find(str("cid"), str("c")), -1);
  EXPECT_EQ(call_port_find_callid(str("cid")), a);
  EXPECT_EQ(call_port_find_callid(str("other")), -1);
  EXPECT_EQ(call_port_index2_size(), 2);
  call_port_free(a);
  EXPECT_EQ(call_port_find_callid(str("cid")), b);
  EXPECT_EQ(call_port_index2_size(), 1);
  EXPECT_EQ(call_port_find(str("cid"), str("a")), -1);

  // A second allocation under a key takes the key's entry over; freeing the
  // first port then leaves the second one's entry alone.
  int c = leg("dup", "t");
  int d = leg("dup", "t");
  EXPECT_EQ(call_port_find_key(str("dup#t")), d);
  call_port_free(c);
  EXPECT_EQ(call_port_find_key(str("dup#t")), d);

  struct {
    const char* key;
    const char* call_id;
    const char* tag;
  } keys[] = {{"abc", "abc", ""}, {"a#b", "a", "b"}, {"x@h#t9", "x@h", "t9"}};
  for (const auto& k : keys) {
    EXPECT_EQ(call_key_callid(str(k.key)), k.call_id) << k.key;
    EXPECT_EQ(call_key_tag(str(k.key)), k.tag) << k.key;
  }
}

TEST_F(CallPortTable, SetupValues) {
  set_setting_raw(setting_show_gain, str("TRUE"));
  set_setting_raw(setting_symmetrical_rtp, str("True"));
  set_setting_raw(setting_jitter_advance, str("FALSE"));
  set_setting_raw(setting_inband_decoding, str("tRuE"));
  int a = leg("setup", "t");
  call_port& p = call_ports[a];
  EXPECT_EQ(p.key, "setup#t");
  EXPECT_EQ(p.index, a);
  EXPECT_TRUE(p.use_ipv4 && p.use_ipv6 && !p.use_multicast);
  EXPECT_GE(p.rtp_sequence, 16384);
  EXPECT_LE(p.rtp_sequence, 49151);
  EXPECT_EQ(p.ssrc.length(), 4);
  EXPECT_EQ(p.local_key.length(), 30);
  EXPECT_EQ(p.crypto_suite, "AES_CM_128_HMAC_SHA1_32");
  EXPECT_EQ(p.crypto_tag, 1);
  EXPECT_EQ(p.media_profile, "RTP/AVP");
  EXPECT_EQ(p.send_codec, -1);
  EXPECT_EQ(p.sdp_state, 0);
  EXPECT_EQ(p.relay_state, 0);
  EXPECT_EQ(p.packet_size, 20);
  EXPECT_EQ(p.tos, "ef");
  EXPECT_TRUE(p.sip_active);
  EXPECT_EQ(p.state_code, 0);
  EXPECT_EQ(p.offer_codecs, local_codec_maping.list);
  EXPECT_FALSE(p.codec_locked);
  EXPECT_EQ(p.digest.count, 1);
  EXPECT_EQ(p.single_peer, -1);
  EXPECT_EQ(p.event_payload_type, -1);
  EXPECT_TRUE(p.show_gain);
  EXPECT_TRUE(p.symmetric_rtp);
  EXPECT_FALSE(p.jitter_advance);
  EXPECT_TRUE(p.inband_dtmf);
  EXPECT_EQ(p.output_slots[0].source, -1);
  EXPECT_EQ(p.output_slots[1].source, -1);

  const sdp& s = p.local_sdp;
  EXPECT_FALSE(s.origin_id.empty());
  EXPECT_TRUE(s.origin_id.is_number());
  EXPECT_EQ(s.origin_id, s.origin_version);
  EXPECT_EQ(s.origin_address, "{x-pre-adrs}");
  EXPECT_EQ(s.connection_address, "{x-pre-adrs}");
  ASSERT_EQ(s.media.size(), 1u);
  EXPECT_EQ(s.media[0].media, "audio");
  EXPECT_EQ(s.media[0].port, str(p.rtp_socket4.local_port(), 1));
  EXPECT_EQ(s.media[0].profile, "RTP/AVP");
  EXPECT_EQ(s.media[0].direction, "a=sendrecv");
  EXPECT_TRUE(s.media[0].payloads.empty());

  // jitter_advance is off only for "false"; anything else keeps it on.
  set_setting_raw(setting_jitter_advance, str("no"));
  set_setting_raw(setting_show_gain, str("yes"));
  int b = leg("setup", "u");
  EXPECT_TRUE(call_ports[b].jitter_advance);
  EXPECT_FALSE(call_ports[b].show_gain);
  EXPECT_EQ(call_ports[b].local_key.length(), 30);
  EXPECT_NE(call_ports[b].local_key, p.local_key);
}

// The timestamp start is r * 80 in 32 bits: compare with the draw the
// generator makes at that point of setup.
TEST_F(CallPortTable, TimestampStartWrapsIn32Bits) {
  bool wrapped_seen = false;
  for (int i = 0; i < 40; ++i) {
    unsigned seed = 1000 + i;
    std::srand(seed);
    int a = leg("ts", str::format("t%d", i).c_str());
    // Replay the draws of setup: sequence, then timestamp.
    std::srand(seed);
    std::rand();
    uint32_t r = static_cast<uint32_t>(std::rand());
    EXPECT_EQ(call_ports[a].rtp_timestamp, r * 80u);
    if (uint64_t(r) * 80 > 0xFFFFFFFFull) wrapped_seen = true;
    call_port_free(a);
  }
  EXPECT_TRUE(wrapped_seen);
}

class CallPortFree : public port_test {};

TEST_F(CallPortFree, FreedPortLeavesEveryMap) {
  int a = leg("free", "a");
  int b = leg("free", "b");
  call_port_free(-1);
  call_port_free(a);
  EXPECT_TRUE(call_ports[a].is_free());
  EXPECT_EQ(call_ports[a].index, -1);
  EXPECT_TRUE(call_ports[a].key.empty());
  EXPECT_FALSE(call_ports[a].rtp_socket4.is_open());
  EXPECT_EQ(call_port_find_key(str("free#a")), -1);
  EXPECT_EQ(call_port_index2_size(), 1);
  EXPECT_EQ(call_port_find_callid(str("free")), b);
  // A second free of the same slot does nothing.
  call_port_free(a);
  EXPECT_EQ(call_port_index2_size(), 1);
}

TEST_F(CallPortFree, CseqEntryGoesWithTheLastPortOfTheCallId) {
  int a = leg("cseq", "a");
  int b = leg("cseq", "b");
  ASSERT_TRUE(dialog_cseqs.count(str("cseq")));
  dialog_cseqs[str("cseq")].next = 777;
  call_port_free(a);
  ASSERT_TRUE(dialog_cseqs.count(str("cseq")));
  EXPECT_EQ(dialog_cseqs[str("cseq")].next, 777u);
  call_port_free(b);
  EXPECT_FALSE(dialog_cseqs.count(str("cseq")));
}

TEST_F(CallPortFree, PeersLoseTheirSlotOfTheFreedPort) {
  int a = leg("peer", "a");
  int b = leg("peer", "b");
  call_ports[a].peers.insert(b);
  call_ports[b].peers.insert(a);
  output_slot_claim(call_ports[b], a);
  output_slot_claim(call_ports[a], b);
  call_ports[b].output_slots[0].write_pos = 3;
  call_port_free(a);
  EXPECT_EQ(output_slot_find(call_ports[b], a), -1);
  EXPECT_EQ(call_ports[b].output_slots[0].write_pos, 0);
  EXPECT_TRUE(call_ports[b].peers.empty());
}

// A slot fed by the conference mixer (source 512) names no port: port 0
// must keep its peers.
TEST_F(CallPortFree, MixerSlotNamesNoPort) {
  int zero = leg("mix", "zero");
  ASSERT_EQ(zero, 0);
  int a = leg("mix", "a");
  call_ports[zero].peers.insert(a);
  output_slot_claim(call_ports[a], output_source_mixer);
  call_port_free(a);
  EXPECT_TRUE(call_ports[zero].peers.count(a));
}

TEST_F(CallPortFree, MonitoringLegsEndFirst) {
  int watched = leg("mon", "w");
  int m1 = leg("mon1", "x");
  int m2 = leg("mon2", "y");
  for (int m : {m1, m2}) {
    call_ports[watched].monitors.insert(m);
    output_slot_claim(call_ports[m], watched + output_source_monitored);
  }
  media_test::log_capture_start(2);
  call_port_free(watched);
  EXPECT_EQ(media_test::log_count("Monitored call on mon1#x ended", 5), 1);
  EXPECT_EQ(media_test::log_count("Monitored call on mon2#y ended", 5), 1);
  EXPECT_TRUE(call_ports[m1].is_free());
  EXPECT_TRUE(call_ports[m2].is_free());
  EXPECT_TRUE(call_ports[watched].is_free());
  EXPECT_EQ(call_port_index_size(), 0);

  std::vector<std::string> posted = media_test::ctrl_texts();
  // Each listener: DialogHangup, its own DialogEND; the port's DialogEND last.
  std::vector<std::string> expected_order = {
      "DialogHangup", "mon1#x",    "DialogEND", "mon1#x",    "DialogHangup",
      "mon2#y",       "DialogEND", "mon2#y",    "DialogEND", "mon#w"};
  std::string all;
  for (const std::string& t : posted) all += t;
  size_t at = 0;
  for (const std::string& part : expected_order) {
    size_t found = all.find(part, at);
    ASSERT_NE(found, std::string::npos) << part;
    at = found + part.size();
  }
}

TEST_F(CallPortFree, DialogEndCarriesTheKey) {
  int a = leg("end", "a");
  call_port_free(a);
  std::vector<std::string> posted = media_test::ctrl_texts();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_NE(posted[0].find("DialogEND"), std::string::npos);
  EXPECT_NE(posted[0].find("end#a"), std::string::npos);
}

// The SIP dispatch reaches the table through its hooks.
TEST_F(CallPortTable, DispatchHooks) {
  dispatch_hook_table table;
  call_port_fill_dispatch_hooks(table);
  int a = table.call_port_allocate(str("hook#t1"));
  ASSERT_GE(a, 0);
  EXPECT_EQ(call_ports[a].key, "hook#t1");
  EXPECT_TRUE(call_ports[a].rtp_socket4.is_open());
  EXPECT_EQ(table.call_port_find(str("hook#t1")), a);
  table.call_port_free(a);
  EXPECT_EQ(table.call_port_find(str("hook#t1")), -1);
}

// A client transaction's answer to a qop challenge reaches the leg through
// the table: its later requests can answer on their own; a free port keeps
// nothing.
TEST_F(CallPortTable, ChallengeAnswerStateReachesTheLeg) {
  dispatch_hook_table saved = dispatch_hooks;
  call_port_fill_dispatch_hooks(dispatch_hooks);
  int a = dispatch_hooks.call_port_allocate(str("auth#t1"));
  ASSERT_GE(a, 0);
  sip_packet request(str("INVITE"), name_addr("<sip:101@pbx.local>;tag=t1"),
                     name_addr("<sip:200@carrier>"), str("auth"),
                     str("INVITE"));
  const std::vector<str> challenge = {
      str("Digest realm=\"carrier\", nonce=\"n1\", qop=\"auth\"")};
  EXPECT_TRUE(
      add_challenge_answer(request, {}, challenge, str("user"), str("pw"), a));
  EXPECT_EQ(call_ports[a].digest.qop, "auth");
  EXPECT_EQ(call_ports[a].digest.nonce, "n1");
  EXPECT_EQ(call_ports[a].digest.header, "Proxy-Authorization");
  dispatch_hooks.call_port_free(a);
  sip_packet again(str("INVITE"), name_addr("<sip:101@pbx.local>;tag=t2"),
                   name_addr("<sip:200@carrier>"), str("auth2"), str("INVITE"));
  EXPECT_TRUE(
      add_challenge_answer(again, {}, challenge, str("user"), str("pw"), a));
  EXPECT_TRUE(call_ports[a].digest.qop.empty());
  dispatch_hooks = saved;
}

}  // namespace
