// Receiving RTP: header checks, SSRC changes, pass-through relay and its
// fall-backs, delivery as frames, where RTP goes, RTCP.
#include "rtp_fixture.h"

namespace media_test {
namespace {

// The tests call the receive methods directly with a hand-moved clock, so no RTP thread runs and
// the timing rules need no sleeping. What a leg sends still travels over real loopback sockets,
// and is read back from the far ends.
class receive_test : public rtp_test {
 protected:
  void SetUp() override {
    rtp_test::SetUp();
    a = media_leg("a", far_a);
    b = media_leg("b", far_b);
    now = rtimestamp::now();
  }
  // Advances the clock before delivery, so a datagram comes 20 ms after the previous one unless
  // the test moves the time itself. The datagram does not cross a socket: `from` just supplies the
  // source address that the port is told.
  void feed(int port, const std::string& d, const far_end& from) {
    now += rtimestamp::from_ms(20);
    call_ports[port].receive_rtp(to_str(d), from.address(), now);
  }
  // No leg is set up towards far_c here; tests use it as a foreign source, or as the far end of a
  // third leg that they add.
  far_end far_a, far_b, far_c;
  int a = -1, b = -1;
  rtimestamp now;
};

// Two separate effects are told apart. A datagram of the wrong version still refreshes
// last_rtp_time but is neither counted nor taken as the RTP source, while one whose header runs
// past its end does none of the three.
TEST_F(receive_test, HeaderChecks) {
  struct kase {
    const char* name;
    std::string datagram;
    bool alive;    // last_rtp_time set
    bool counted;  // packets_received grows
  };
  rtp_fields f;
  rtp_fields stun = f;
  std::string csrc15 = rtp(
      [] {
        rtp_fields c;
        // Fifteen CSRC entries need 15 * 4 = 60 bytes after the 12-byte header, but just 28
        // follow.
        c.csrc = 15;
        return c;
      }(),
      std::string(28, 'x'));
  rtp_fields ext = f;
  ext.extension = true;
  // The extension header announces 9 words, 36 bytes, and 4 bytes follow it. The explicit length 4
  // keeps the NUL bytes, which would otherwise end the literal at once.
  std::string long_ext = rtp(ext, std::string("\0\0\0\x09", 4) + "abcd");
  std::string v1 = rtp(f, "abcd");
  // The version is the top two bits of the first byte: 0x40 gives 1, and the 0x01 used below for
  // STUN gives 0.
  v1[0] = char(0x40);
  std::string stun_msg = rtp(f, "abcd");
  stun_msg[0] = 0x01;
  // The 11-byte datagram is filled with 0x80, a valid version 2 first byte, so its length is what
  // rejects it. Twelve bytes, a header with an empty payload, is the shortest datagram accepted
  // here.
  const kase cases[] = {
      {"11 bytes", std::string(11, '\x80'), false, false},
      {"STUN", stun_msg, true, false},
      {"version 1", v1, true, false},
      {"12 bytes", rtp(f, ""), true, true},
      {"CSRC past the end", csrc15, false, false},
      {"extension past the end", long_ext, false, false},
  };
  (void)stun;
  for (const kase& k : cases) {
    SCOPED_TRACE(k.name);
    call_port& p = call_ports[a];
    // Time and source are cleared for each case, since an accepted datagram would otherwise leave
    // values that make the next case look alive. The packet counter keeps running, so it is
    // compared by difference.
    p.last_rtp_time = rtimestamp();
    int before = p.packets_received;
    p.rtp_source.clear();
    p.receive_rtp(to_str(k.datagram), far_c.address(), now);
    EXPECT_EQ(!p.last_rtp_time.is_zero(), k.alive);
    EXPECT_EQ(p.packets_received - before, k.counted ? 1 : 0);
    EXPECT_EQ(p.rtp_source == far_c.address(), k.counted);
  }
}

TEST_F(receive_test, PaddingIsRemovedOrTheDatagramDropped) {
  call_ports[a].add_peer(key_of(b));  // b media-aware, frames in its slot
  rtp_fields f;
  f.padding = true;
  // The last padding byte counts itself: 4 covers the three zeros and the count. Of 164 bytes 160
  // remain, which are queued as two 10-ms frames of 80.
  std::string payload = ulaw_bytes(160) + std::string("\0\0\0\x04", 4);
  feed(a, rtp(f, payload), far_a);
  output_slot& slot = call_ports[b].output_slots[0];
  EXPECT_EQ(output_slot_depth(slot), 2);
  EXPECT_EQ(slot.frames[1].length(), 80);
  // Both counts are impossible for this 41-byte payload: 0 does not even cover the count byte, and
  // 200 is more than there is. Such a datagram is dropped before it is counted.
  for (char pad : {char(0), char(200)}) {
    int before = call_ports[a].packets_received;
    std::string bad = ulaw_bytes(40) + std::string(1, pad);
    feed(a, rtp(f, bad), far_a);
    EXPECT_EQ(call_ports[a].packets_received, before) << int(pad);
  }
}

// The relay rewrites the header with b's own SSRC, payload type and numbering, but leaves payload
// and marker as they came. Constant offsets mean that the steps between incoming packets survive,
// even where the incoming numbers wrap.
TEST_F(receive_test, PassThroughRelaysWithConstantOffsets) {
  bridge_one_way(a, b);
  ASSERT_EQ(call_ports[b].passthrough, 1);
  // b's far end maps PCMU to 96: the relayed packet carries b's number.
  call_ports[b].remote_codecs.add(96, codec_ulaw);
  std::vector<std::string> sent;
  for (int i = 0; i < 5; ++i) {
    rtp_fields f;
    f.sequence = 65533 + i;  // wraps
    // Starts 512 below the 32-bit wrap: the fourth packet has 0xFFFFFFE0 and the fifth wraps to
    // 128. The sequence number wraps one packet earlier, from 65535 to 0 at the fourth.
    f.timestamp = 0xFFFFFE00u + uint32_t(160 * i);
    f.marker = i == 0;
    std::string payload = ulaw_bytes(160, char(i + 1));
    feed(a, rtp(f, payload), far_a);
    std::string got = far_b.receive();
    ASSERT_EQ(got.size(), 172u);
    EXPECT_EQ(got.substr(12), payload);
    EXPECT_EQ(marker_of(got), i == 0);
    EXPECT_EQ(payload_type_of(got), 96);
    EXPECT_EQ(got.substr(8, 4), std::string(call_ports[b].ssrc.data(), 4));
    sent.push_back(got);
  }
  for (size_t i = 1; i < sent.size(); ++i) {
    // The mask makes the step 1 across a 16-bit wrap as well, as 0 - 65535 gives 1. The timestamps
    // need none, because unsigned 32-bit subtraction wraps by itself.
    EXPECT_EQ((get16(sent[i], 2) - get16(sent[i - 1], 2)) & 0xFFFF, 1);
    EXPECT_EQ(get32(sent[i], 4) - get32(sent[i - 1], 4), 160u);
  }
  EXPECT_EQ(call_ports[b].packets_sent, 5);
  EXPECT_EQ(call_ports[a].packets_received, 5);
}

TEST_F(receive_test, WidebandAndCompressedCodecsPassThroughUnchanged) {
  // Two legs that both negotiated the codec relay its octets as they are
  // (a G.722 call stays wideband), each 20-ms packet with its own size.
  struct {
    int codec, payload_type, octets;
  } cases[] = {{codec_g722, 9, 160}, {codec_g729, 18, 20}, {codec_g726, 2, 80}};
  for (const auto& c : cases) {
    for (int port : {a, b}) {
      call_ports[port].remote_codecs.add(c.payload_type, c.codec);
      call_ports[port].send_codec = c.codec;
    }
    // The previous case left b in pass-through; starting from 0 makes set_passthrough decide again
    // with the new codec.
    call_ports[b].passthrough = 0;
    bridge_one_way(a, b);
    ASSERT_EQ(call_ports[b].passthrough, 1) << c.codec;
    rtp_fields f;
    f.payload_type = c.payload_type;
    for (int i = 0; i < 3; ++i) {
      f.sequence = 100 * c.codec + i;
      // The timestamp advances by 160 per 20-ms packet for all three codecs. That holds for G.722
      // too, whose RTP clock runs at 8000 Hz although it samples at 16000.
      f.timestamp = uint32_t(160 * i);
      std::string payload(size_t(c.octets), '\0');
      for (int k = 0; k < c.octets; ++k) payload[k] = char(k * 7 + i);
      feed(a, rtp(f, payload), far_a);
      std::string got = far_b.receive();
      ASSERT_EQ(got.size(), size_t(12 + c.octets)) << c.codec;
      EXPECT_EQ(got.substr(12), payload) << c.codec;
      EXPECT_EQ(payload_type_of(got), c.payload_type) << c.codec;
    }
  }
}

// A second SSRC is ignored while the first stream is fresh, so a stray sender cannot take over a
// running call. Once it is accepted, the relay offsets are computed anew and b's far end sees one
// unbroken stream.
TEST_F(receive_test, NewSsrcOnlyAfterSilenceAndTheRelayedStreamContinues) {
  bridge_one_way(a, b);
  rtp_fields first;
  first.sequence = 100;
  first.timestamp = 1000;
  rtp_fields second;
  second.ssrc = 0x55667788;
  second.sequence = 40000;
  second.timestamp = 900000;
  feed(a, rtp(first, ulaw_bytes(160)), far_a);
  std::string one = far_b.receive();
  feed(a, rtp(second, ulaw_bytes(160)), far_a);  // 20 ms later: dropped
  EXPECT_TRUE(far_b.receive(50).empty());
  EXPECT_EQ(log_count("Tuning to new SSRC", 5), 0);
  // Together with the 20 ms that feed adds, the next packet comes 140 ms after the last accepted
  // one.
  now += rtimestamp::from_ms(100);
  second.sequence++;
  second.timestamp += 160;
  feed(a, rtp(second, ulaw_bytes(160)), far_a);
  std::string two = far_b.receive();
  ASSERT_FALSE(two.empty());
  EXPECT_EQ(log_count("Tuning to new SSRC", 5), 1);
  // The incoming sequence jumps from 100 to 40001 and the timestamp from 1000 to 900160, yet the
  // outgoing steps are 1 and 160.
  EXPECT_EQ((get16(two, 2) - get16(one, 2)) & 0xFFFF, 1);
  EXPECT_EQ(get32(two, 4) - get32(one, 4), 160u);
}

// A packet that b sends itself uses up a number of the outgoing stream. If input 7 left as n, b's
// own packet is n + 1; with the old offset, input 8 would also leave as n + 1. The offsets must
// therefore be renewed to give n + 2.
TEST_F(receive_test, OwnPacketInvalidatesTheRelayOffsets) {
  bridge_one_way(a, b);
  rtp_fields f;
  f.sequence = 7;
  feed(a, rtp(f, ulaw_bytes(160)), far_a);
  std::string relayed = far_b.receive();
  call_ports[b].send_payload(to_str(ulaw_bytes(160)), 0);
  std::string own = far_b.receive();
  f.sequence = 8;
  f.timestamp += 160;
  feed(a, rtp(f, ulaw_bytes(160)), far_a);
  std::string next = far_b.receive();
  EXPECT_EQ((get16(own, 2) - get16(relayed, 2)) & 0xFFFF, 1);
  EXPECT_EQ((get16(next, 2) - get16(own, 2)) & 0xFFFF, 1);
  EXPECT_EQ(get32(next, 4) - get32(own, 4), 160u);
}

// A mismatch of packet size or codec does not stop set_passthrough; it is found when a packet
// arrives. That packet is not lost: it goes into the peer's slot as frames, and b stays
// media-aware from then on.
TEST_F(receive_test, FallBackToTranscoding) {
  struct kase {
    const char* name;
    int peer_packet_size;
    bool unmap_codec;
    bool locked_other;
    int payload_type;
    std::string log;
    bool relayed;
  };
  const kase cases[] = {
      {"packet size", 30, false, false, 0,
       "Different packet size (30 and 20), falling back to transcoding", false},
      {"unmapped", 20, true, false, 0,
       "Cannot pass through on call#a, falling back to transcoding", false},
      {"locked", 20, false, true, 0,
       "Cannot pass through on call#a, falling back to transcoding", false},
      {"event to locked", 20, false, true, 101, "", true},
  };
  for (const kase& k : cases) {
    SCOPED_TRACE(k.name);
    free_all_ports();
    // Restarts the capture so that the counts below belong to this case alone.
    log_capture_start();
    a = media_leg("a", far_a);
    b = media_leg("b", far_b);
    // Throws away datagrams left from the previous case, because far_b outlives the legs and keeps
    // its socket.
    far_b.drain();
    call_port& pb = call_ports[b];
    pb.packet_size = k.peer_packet_size;
    if (k.unmap_codec) {
      pb.remote_codecs.clear();
      pb.remote_codecs.add(8, codec_alaw);
    }
    // A locked codec that differs from the incoming one rules out relaying audio. Telephone events
    // still pass, as the last case shows, and do not end pass-through.
    if (k.locked_other) {
      pb.codec_locked = true;
      pb.send_codec = codec_alaw;
    }
    bridge_one_way(a, b);
    ASSERT_EQ(pb.passthrough, 1);
    rtp_fields f;
    f.payload_type = k.payload_type;
    // The event payload is code 5, volume 10 and duration 0x00A0 = 160, with the end bit clear.
    std::string payload = k.payload_type == 101
                              ? std::string("\x05\x0a\x00\xa0", 4)
                              : ulaw_bytes(160);
    feed(a, rtp(f, payload), far_a);
    if (!k.log.empty()) EXPECT_EQ(log_count(k.log, 7), 1);
    EXPECT_EQ(pb.passthrough, k.relayed ? 1 : 0);
    bool got = false;
    // Looks for the unchanged payload behind a 12-byte header, so a transcoded packet does not
    // count as relayed. drain does not wait, which suffices because the relay sends from within
    // receive_rtp.
    for (const std::string& d : far_b.drain())
      if (d.size() == 12 + payload.size() && d.substr(12) == payload)
        got = true;
    EXPECT_EQ(got, k.relayed);
    if (!k.relayed) {
      EXPECT_GT(output_slot_depth(pb.output_slots[0]), 0);
      // Once fallen back, the next packet logs nothing more.
      feed(a, rtp(f, payload), far_a);
      EXPECT_EQ(log_count(k.log, 7), 1);
    }
    // Empties the batch state before the next case frees the ports it may refer to.
    rtp_batch_timer.clear();
    rtp_batch_clock.clear();
  }
}

// The fixture switches the setting on, so this test turns it off before bridging; set_passthrough
// then leaves both legs at 0.
TEST_F(receive_test, PassThroughNotAllowedKeepsMediaAware) {
  set_setting_raw(setting_allow_pass_through, str("false"));
  bridge(a, b);
  EXPECT_EQ(call_ports[a].passthrough, 0);
  EXPECT_EQ(call_ports[b].passthrough, 0);
}

// Pass-through needs a leg with a single plain source and nothing that must see or mix its audio.
// Starting from the "plain" state that qualifies, each further case changes one aspect.
TEST_F(receive_test, SetPassthroughConditions) {
  struct kase {
    const char* name;
    void (*change)(call_port&, int other);
    int expected;
  };
  const kase cases[] = {
      {"plain", [](call_port&, int) {}, 1},
      {"playback", [](call_port& p, int) { p.playback_list = str("x"); }, 0},
      {"recording", [](call_port& p, int) { p.recordings[str("1")]; }, 0},
      {"monitor", [](call_port& p, int o) { p.monitors.insert(o); }, 0},
      {"remote hold", [](call_port& p, int) { p.remote_hold = true; }, 0},
      {"conference", [](call_port& p, int) { p.conference_id = 4; }, 0},
      {"two peers",
       [](call_port& p, int o) {
         p.peers.insert(o);
         p.peers.insert(o + 1);
       },
       0},
      {"two sources", [](call_port& p, int) { p.output_slots[1].source = 300; },
       0},
      {"no source", [](call_port& p, int) { p.output_slots[0].source = -1; },
       0},
      // A listener or recording leg: its only slot holds a monitored
      // port's frames, which no relay ever sends.
      {"listening",
       [](call_port& p, int o) {
         p.output_slots[0].source = o + output_source_monitored;
       },
       0},
  };
  for (const kase& k : cases) {
    SCOPED_TRACE(k.name);
    call_port& pb = call_ports[b];
    pb.passthrough = 0;
    pb.playback_list.clear();
    pb.recordings.clear();
    pb.monitors.clear();
    pb.peers.clear();
    pb.remote_hold = false;
    pb.conference_id = 0;
    // Frees the slots and gives one to a, the state that add_peer would leave, but without
    // touching the peer sets.
    for (output_slot& s : pb.output_slots) s.reset();
    output_slot_claim(pb, a);
    k.change(pb, a);
    log_capture_start();
    pb.set_passthrough();
    EXPECT_EQ(pb.passthrough, k.expected);
    EXPECT_EQ(log_count("call#b: RTP pass-through mode", 7), k.expected);
    // Only a change is logged.
    pb.set_passthrough();
    EXPECT_EQ(log_count("call#b: RTP pass-through mode", 7), k.expected);
    // The cases write these members directly, with no matching entry on another port, so they are
    // emptied before later steps or the teardown can follow them.
    pb.peers.clear();
    pb.monitors.clear();
    pb.conference_id = 0;
    rtp_batch_timer.clear();
  }
  // The opposite direction: a leg already in pass-through is put on hold, and the same call takes
  // it back to media-aware and logs that change.
  call_ports[b].passthrough = 1;
  call_ports[b].remote_hold = true;
  log_capture_start();
  call_ports[b].set_passthrough();
  EXPECT_EQ(log_count("call#b: Media-aware pass-through mode", 7), 1);
}

TEST_F(receive_test, FramesInThePeersSlot) {
  struct kase {
    const char* name;
    int payload_type;
    int bytes;
    std::vector<int> frame_lengths;  // per queued entry
    std::vector<uint32_t> steps;     // timestamp offsets
  };
  // An entry stands for 10 ms, 80 timestamp units. A 33-byte GSM frame lasts 20 ms, so an empty
  // entry follows it to hold the second half's place. Sixty-five bytes are no whole number of GSM
  // frames and stay together in the first entry. Of 100 G.711 bytes the last 20 are not queued.
  const kase cases[] = {
      {"G.711 160", 0, 160, {80, 80}, {0, 80}},
      {"GSM 66", 3, 66, {33, 0, 33, 0}, {0, 80, 160, 240}},
      {"GSM 65", 3, 65, {65, 0, 0, 0}, {0, 80, 160, 240}},
      {"unknown codec", 99, 160, {}, {}},
      {"trailing piece", 0, 100, {80}, {0}},
  };
  for (const kase& k : cases) {
    SCOPED_TRACE(k.name);
    call_port& pb = call_ports[b];
    // Slots and a's peers are both cleared so that add_peer claims slot 0 afresh and the depth
    // counts this case's entries alone.
    for (output_slot& s : pb.output_slots) s.reset();
    call_ports[a].peers.clear();
    call_ports[a].add_peer(key_of(b));
    rtp_fields f;
    f.payload_type = k.payload_type;
    f.timestamp = 5000;
    f.sequence++;
    feed(a, rtp(f, std::string(size_t(k.bytes), 'g')), far_a);
    output_slot& slot = pb.output_slots[0];
    ASSERT_EQ(output_slot_depth(slot), int(k.frame_lengths.size()));
    for (size_t i = 0; i < k.frame_lengths.size(); ++i) {
      EXPECT_EQ(slot.frames[i].length(), k.frame_lengths[i]) << i;
      EXPECT_EQ(slot.timestamps[i], 5000 + k.steps[i]) << i;
    }
  }
}

// The queue functions work on a bare call_port, so no sockets or fixture are needed. The arguments
// after the port are source, codec, timestamp and frame.
TEST(output_slot_queue, OrderedByTimestampAndBounded) {
  call_port p;
  output_slot_claim(p, 3);
  output_slot_insert(p, 3, 1, 200, str("c"));
  output_slot_insert(p, 3, 1, 100, str("a"));  // late: before
  output_slot_insert(p, 3, 1, 200, str("b"));  // equal: before the queued
  output_slot& s = p.output_slots[0];
  ASSERT_EQ(output_slot_depth(s), 3);
  EXPECT_EQ(s.frames[0], str("a"));
  EXPECT_EQ(s.frames[1], str("b"));
  EXPECT_EQ(s.frames[2], str("c"));
  // Across the 32-bit wrap the order holds.
  call_port w;
  output_slot_claim(w, 3);
  output_slot_insert(w, 3, 1, 16, str("after"));
  // Plain comparison would put 0xFFFFFFF0 after 16; taken as a wrapped difference it is 32 units
  // earlier and goes first.
  output_slot_insert(w, 3, 1, 0xFFFFFFF0u, str("before"));
  EXPECT_EQ(w.output_slots[0].frames[0], str("before"));
  // Seventeen inserts on top of the three queued would make 20; the depth stops at 15.
  for (int i = 3; i < 20; ++i) output_slot_insert(p, 3, 1, 300 + i, str("x"));
  EXPECT_EQ(output_slot_depth(s), 15);
  // Inserting for a source without a slot does not claim one: the frame is dropped.
  output_slot_insert(p, 9, 1, 1, str("no slot"));
  EXPECT_EQ(output_slot_find(p, 9), -1);
}

// An event is queued as a five-byte record, the RTP timestamp in network order followed by the
// event code, under codec_dtmf so that it can be told from audio.
TEST_F(receive_test, EventsGoIntoTheSlotAsRecords) {
  call_ports[a].add_peer(key_of(b));
  rtp_fields f;
  f.payload_type = 101;
  f.timestamp = 0x01020304;
  feed(a, rtp(f, std::string("\x07\x0a\x00\xa0", 4)), far_a);
  EXPECT_EQ(call_ports[a].event_payload_type, 101);
  EXPECT_EQ(log_count("Received RFC4733 DTMF on codec 101", 7), 1);
  output_slot& slot = call_ports[b].output_slots[0];
  ASSERT_EQ(output_slot_depth(slot), 1);
  EXPECT_EQ(slot.frames[0], str("\x01\x02\x03\x04\x07", 5));
  EXPECT_EQ(slot.codecs[0], codec_dtmf);
  // Same event and timestamp with the end bit set (0x8A is the end bit plus volume 10) and
  // duration 320. It takes the queued record out again and adds none.
  feed(a, rtp(f, std::string("\x07\x8a\x01\x40", 4)), far_a);
  EXPECT_EQ(output_slot_depth(slot), 0);
  feed(a, rtp(f, std::string("\x10\x0a\x00\xa0", 4)), far_a);  // code 16
  EXPECT_EQ(output_slot_depth(slot), 0);
}

// The destination follows the packet source in symmetric mode and the SDP address otherwise.
// update_rtp_destination returns false and keeps the old destination when the address cannot be
// sent to: port 0, or 0.0.0.0.
TEST_F(receive_test, WhereRtpGoes) {
  call_port& p = call_ports[a];
  ip_port zero_port = far_c.address();
  zero_port.port = 0;
  ip_port any4;
  any4.address = str(char(0), 4);
  any4.port = 4000;
  // symmetric: follows the source
  p.symmetric_rtp = true;
  rtp_fields f;
  feed(a, rtp(f, ulaw_bytes(160)), far_c);
  EXPECT_EQ(p.rtp_destination, far_c.address());
  EXPECT_GE(log_count("Sending RTP for call#a to 127.0.0.1:" +
                          std::to_string(far_c.port),
                      6),
            1);
  // not symmetric: the SDP address
  p.symmetric_rtp = false;
  EXPECT_TRUE(p.update_rtp_destination());
  EXPECT_EQ(p.rtp_destination, far_a.address());
  // unusable addresses change nothing
  p.remote_rtp = zero_port;
  EXPECT_FALSE(p.update_rtp_destination());
  p.remote_rtp = any4;
  EXPECT_FALSE(p.update_rtp_destination());
  EXPECT_EQ(p.rtp_destination, far_a.address());
  EXPECT_TRUE(p.use_ipv4);
  EXPECT_FALSE(p.rtp_socket6.is_open());
  // IPv6 closes the IPv4 pair
  call_port& q = call_ports[leg("call", "six")];
  ASSERT_TRUE(q.rtp_socket6.is_open());
  q.remote_rtp.address = ip_from_text(str("::1"));
  q.remote_rtp.port = 5000;
  EXPECT_TRUE(q.update_rtp_destination());
  EXPECT_TRUE(q.use_ipv6);
  EXPECT_FALSE(q.use_ipv4);
  EXPECT_FALSE(q.rtp_socket4.is_open());
  EXPECT_FALSE(q.rtcp_socket4.is_open());
  EXPECT_TRUE(q.rtp_socket6.is_open());
}

TEST_F(receive_test, RtcpKeepsTheStreamAliveFromTheSourceAddressOnly) {
  rtp_fields f;
  feed(a, rtp(f, ulaw_bytes(160)), far_a);
  call_port& p = call_ports[a];
  ip_port other_port = far_a.address();
  // RTCP commonly comes from the port after RTP, so the port may differ. The second attempt has
  // the RTP port but another address, and leaves last_rtp_time as it was.
  other_port.port = far_a.port + 1;
  rtimestamp later = plus_ms(now, 3000);
  p.receive_rtcp(str("rtcp"), other_port, later);
  EXPECT_EQ(p.last_rtp_time, later);
  ip_port elsewhere;
  elsewhere.address = ip_from_text(str("127.0.0.2"));
  elsewhere.port = far_a.port;
  p.receive_rtcp(str("rtcp"), elsewhere, plus_ms(later, 1000));
  EXPECT_EQ(p.last_rtp_time, later);
}

// One datagram serves peers in different modes: b gets it relayed, while c gets it cut into two
// 80-byte frames in its slot.
TEST_F(receive_test, EveryPeerGetsThePacket) {
  int c = media_leg("c", far_c);
  bridge_one_way(a, b);
  call_ports[a].add_peer(key_of(c));  // c media-aware
  rtp_fields f;
  feed(a, rtp(f, ulaw_bytes(160)), far_a);
  EXPECT_FALSE(far_b.receive().empty());
  EXPECT_EQ(output_slot_depth(call_ports[c].output_slots[0]), 2);
}

TEST_F(receive_test, MonitorRingTakesDecodedPieces) {
  int l = media_leg("l", far_c);
  call_ports[a].add_monitor(key_of(l));
  rtp_fields f;
  feed(a, rtp(f, ulaw_bytes(160)), far_a);
  call_port& p = call_ports[a];
  // Adding 16 before the remainder keeps the fill level positive when the write index has wrapped
  // below the read index.
  EXPECT_EQ((p.monitor_ring_write - p.monitor_ring_read + 16) % 16, 2);
  // Eighty mu-law bytes decode to 80 samples of 16 bits, hence 160 bytes.
  EXPECT_EQ(p.monitor_ring[0].length(), 160);
  for (int i = 0; i < 10; ++i) feed(a, rtp(f, ulaw_bytes(160)), far_a);
  // Eleven packets make 22 pieces and nothing reads them. The ring of 16 stops at 15, since a full
  // 16 would make both indexes equal and look empty.
  EXPECT_EQ((p.monitor_ring_write - p.monitor_ring_read + 16) % 16, 15);
}

// What arrives at one leg's relay endpoint leaves through the peer's endpoint of the same index,
// so both must be open. An endpoint learns its own destination from the source of what it
// receives.
TEST_F(receive_test, RelayEndpointFollowsANewSourceAfterQuiet) {
  call_port& pa = call_ports[a];
  call_port& pb = call_ports[b];
  relay_endpoint& ea = pa.relay_sockets[1];
  ASSERT_TRUE(ea.socket.open(0, str(), false));
  relay_endpoint& eb = pb.relay_sockets[1];
  ASSERT_TRUE(eb.socket.open(0, str(), false));
  eb.set_destination(far_b.address(), false);
  EXPECT_EQ(log_count("Passthrough: Setting destination to 127.0.0.1:" +
                          std::to_string(far_b.port),
                      8),
            1);
  pa.add_peer(key_of(b));
  pa.receive_relay(1, str("video1"), far_a.address(), now);
  EXPECT_EQ(far_b.receive(), "video1");
  EXPECT_EQ(log_count("Passthrough: Changing destination", 5), 1);
  EXPECT_EQ(ea.destination, far_a.address());
  // Another source within 100 ms: only the time moves.
  pa.receive_relay(1, str("video2"), far_c.address(), plus_ms(now, 50));
  EXPECT_EQ(ea.destination, far_a.address());
  pa.receive_relay(1, str("video3"), far_c.address(), plus_ms(now, 200));
  // The quiet time runs from the last packet of any source: video3 comes 150 ms after video2, so
  // far_c is now adopted.
  EXPECT_EQ(ea.destination, far_c.address());
  // video2 was relayed and counted too; it just did not change the destination.
  EXPECT_EQ(pa.packets_received, 3);
  EXPECT_EQ(pb.packets_sent, 3);
}

}  // namespace
}  // namespace media_test
