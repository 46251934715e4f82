// Sending RTP: packet timing of the batch, the shortcut and silence, events,
// hold keep-alives, the jitter report, monitors, multicast sockets and a
// transcoded tone.
#include "media/codecs/g711.h"
#include "media/codecs/transcoder.h"
#include "rtp_fixture.h"

namespace media_test {
namespace {

// Fixture with two bridged legs whose batches the test runs by hand, so packet timing is counted
// in batches, not in real time. The far ends are the sockets that the legs send to.
class send_test : public rtp_test {
 protected:
  // The base set-up comes first, as both legs are created on top of it. With b feeding a, frames
  // queued under source b are what a's batches send.
  void SetUp() override {
    rtp_test::SetUp();
    a = media_leg("a", far_a);
    b = media_leg("b", far_b);
    // b feeds a: a's slot 0 holds b; a is media-aware.
    call_ports[b].add_peer(key_of(a));
  }
  // Queues n PCMU frames of b in a's slot.
  void queue_frames(int n, char value = 0x21) {
    // One frame is 80 bytes of PCMU, 10 ms at 8 kHz. next_ts runs on across calls, so frames
    // queued in several steps still form one gapless stream: 0, 80, 160 and so on.
    for (int i = 0; i < n; ++i) {
      output_slot_insert(call_ports[a], b, codec_ulaw, next_ts,
                         str(std::string(80, value).data(), 80));
      next_ts += 80;
    }
  }
  void batch() { call_port::next_rtp_batch(); }

  far_end far_a, far_b;
  int a = -1, b = -1;
  uint32_t next_ts = 0;
};

TEST_F(send_test, PacketTimingWithTwentyMilliseconds) {
  call_port& p = call_ports[a];
  // Starting two below the limit makes the 16-bit sequence wrap inside the test: the packets carry
  // 65534, 65535, 0 and 1, and the wrap must raise rtp_rollover to 1.
  p.rtp_sequence = 65534;
  queue_frames(2);
  p.start_rtp();  // counts the port once
  // Starting alone sends nothing; the first packet leaves with the first batch.
  EXPECT_TRUE(far_a.receive(20).empty());
  batch();
  std::vector<std::string> got;
  got.push_back(far_a.receive());
  // 172 bytes are the 12-byte RTP header and two 80-byte frames, 20 ms of PCMU.
  ASSERT_EQ(got[0].size(), 172u);
  // 0x80 is RTP version 2 without padding, extension or contributing sources.
  EXPECT_EQ(uint8_t(got[0][0]), 0x80);
  EXPECT_TRUE(marker_of(got[0]));
  EXPECT_EQ(payload_type_of(got[0]), 0);
  EXPECT_EQ(got[0].substr(8, 4), std::string(p.ssrc.data(), 4));
  EXPECT_EQ(got[0].substr(12), std::string(160, 0x21));  // unchanged frames
  // The first packet went out on the first batch, so from here one falls on every second batch.
  // Two frames are queued per round because each packet uses up two.
  for (int i = 0; i < 3; ++i) {
    queue_frames(2);
    batch();
    EXPECT_TRUE(far_a.receive(5).empty()) << "odd batch sends nothing";
    batch();
    got.push_back(far_a.receive());
    ASSERT_EQ(got.back().size(), 172u);
    EXPECT_FALSE(marker_of(got.back()));
  }
  EXPECT_EQ(get16(got[0], 2), 65534);
  EXPECT_EQ(get16(got[1], 2), 65535);
  EXPECT_EQ(get16(got[2], 2), 0);
  EXPECT_EQ(p.rtp_rollover, 1);
  for (size_t i = 1; i < got.size(); ++i)
    EXPECT_EQ(get32(got[i], 4) - get32(got[i - 1], 4), 160u);
}

TEST_F(send_test, ThirtyMillisecondsSendEveryThirdBatch) {
  call_port& p = call_ports[a];
  // 30 ms take three 10-ms batches and carry 3 * 80 = 240 bytes. The first packet comes with the
  // second batch, the next one three batches later.
  p.packet_size = 30;
  queue_frames(3);
  p.start_rtp();
  batch();
  EXPECT_TRUE(far_a.receive(5).empty());
  batch();
  std::string first = far_a.receive();
  ASSERT_EQ(first.size(), 12u + 240u);
  queue_frames(3);
  batch();
  batch();
  EXPECT_TRUE(far_a.receive(5).empty());
  batch();
  std::string second = far_a.receive();
  ASSERT_FALSE(second.empty());
  // The stamp counts samples: 30 ms at 8 kHz are 240.
  EXPECT_EQ(get32(second, 4) - get32(first, 4), 240u);
}

TEST_F(send_test, StartActsOnceAndCutsTheSlots) {
  call_port& p = call_ports[a];
  queue_frames(9);
  p.start_rtp();
  // Cut to the newest 2 (then one frame went to the first batch's count).
  EXPECT_EQ(output_slot_depth(p.output_slots[0]), 2);
  // The nine frames are stamped 0 to 640 in steps of 80. Keeping the newest two leaves the read
  // position at the eighth, stamped 7 * 80 = 560.
  EXPECT_EQ(p.output_slots[0].timestamps[p.output_slots[0].read_pos], 7u * 80);
  // A second start must not set the packet clock again, or a running stream would change its
  // rhythm.
  int clock = p.packet_clock;
  p.start_rtp();
  EXPECT_EQ(p.packet_clock, clock);
}

TEST_F(send_test, BatchStopsWithoutActivePorts) {
  call_ports[a].start_rtp();
  EXPECT_TRUE(rtp_batch_timer.is_armed());
  EXPECT_FALSE(rtp_batch_clock.is_zero());
  // A passthrough port no longer counts as active. The next batch then finds no port to serve, so
  // it zeroes the clock and leaves the timer unarmed.
  call_ports[a].passthrough = 1;
  rtp_batch_timer.clear();  // as when the job itself runs
  batch();
  EXPECT_TRUE(rtp_batch_clock.is_zero());
  EXPECT_FALSE(rtp_batch_timer.is_armed());
}

TEST_F(send_test, OtherCodecIsTranscoded) {
  call_port& p = call_ports[a];
  p.send_codec = codec_alaw;
  queue_frames(2);
  p.start_rtp();
  batch();
  std::string got = far_a.receive();
  ASSERT_EQ(got.size(), 172u);
  EXPECT_EQ(payload_type_of(got), 8);
  // The expected bytes come from a separate transcoder taking the same path, PCMU to linear to
  // PCMA, over both frames at once.
  transcoder t;
  str want = t.encode(
      codec_alaw,
      t.decode(codec_ulaw, str(std::string(160, 0x21).data(), 160), true));
  EXPECT_EQ(got.substr(12), std::string(want.data(), size_t(want.length())));
}

TEST_F(send_test, SilenceOnePacketInFiftyOne) {
  call_port& p = call_ports[a];
  p.start_rtp();
  // 204 batches make 102 packet times of 20 ms, and one in 51 is sent: 2 packets. empty_frames
  // counts each batch that found no frame, so it reaches 204.
  for (int i = 0; i < 2 * 51 * 2; ++i) batch();
  std::vector<std::string> got = far_a.drain();
  EXPECT_EQ(got.size(), 2u);
  EXPECT_EQ(p.empty_frames, 2 * 51 * 2);
}

TEST_F(send_test, EventsFromAPeer) {
  call_port& p = call_ports[a];
  queue_frames(2);
  p.start_rtp();
  // The first batch sends audio and sets the phase: from here each packet needs two batches.
  batch();
  far_a.drain();
  str stamp("\x00\x00\x12\x34", 4);
  output_slot_put_event(p, b, 0x1234, stamp, 5);
  std::vector<std::string> events;
  for (int i = 0; i < 3; ++i) {
    output_slot_put_event(p, b, 0x1234, stamp, 5);  // each packet replaces it
    batch();
    batch();
    events.push_back(far_a.receive());
    // A telephone-event packet is the 12-byte header and a 4-byte event: digit, end bit with
    // volume, and a 16-bit duration.
    ASSERT_EQ(events.back().size(), 16u);
  }
  EXPECT_TRUE(marker_of(events[0]));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(payload_type_of(events[i]), 101);
    // All packets of one event keep the stamp of its start; only the duration grows, here 160,
    // 320, 480. The marker is set on the first alone.
    EXPECT_EQ(get32(events[i], 4), get32(events[0], 4));
    EXPECT_EQ(uint8_t(events[i][12]), 5);
    // 0x0A is volume 10 with the end bit clear; the closing packets show 0x8A, the same volume
    // with the end bit set.
    EXPECT_EQ(uint8_t(events[i][13]), 0x0A);
    EXPECT_EQ(get16(events[i], 14), 160 * (i + 1));
    if (i) EXPECT_FALSE(marker_of(events[i]));
  }
  // The end goes out as three copies in a single packet time, against loss. They are equal in
  // every byte, sequence number included, and carry the final duration 4 * 160 = 640.
  output_slot_end_event(p, b);
  int sent = p.packets_sent;
  batch();
  batch();
  std::vector<std::string> ends = far_a.drain();
  ASSERT_EQ(ends.size(), 3u);
  for (const std::string& e : ends) {
    EXPECT_EQ(e, ends[0]);
    EXPECT_EQ(uint8_t(e[13]), 0x8A);
    EXPECT_EQ(get16(e, 14), 640);
  }
  // The copies share one sequence number but count as three sent packets.
  EXPECT_EQ(p.packets_sent, sent + 3);
  queue_frames(2);
  batch();
  batch();
  std::string audio = far_a.receive();
  ASSERT_EQ(audio.size(), 172u);
  // Audio after an event begins a new talk spurt, hence the marker. Its sequence number is just
  // one above that of the three copies.
  EXPECT_TRUE(marker_of(audio));
  EXPECT_EQ((get16(audio, 2) - get16(ends[0], 2)) & 0xFFFF, 1);
}

TEST_F(send_test, PeerWithoutTelephoneEventGetsTone) {
  call_port& p = call_ports[a];
  // With PCMU as the only remote codec there is no payload type for events, so the digit must go
  // out as ordinary audio: 160 bytes under payload type 0.
  p.remote_codecs.clear();
  p.remote_codecs.add(0, codec_ulaw);
  p.start_rtp();
  batch();
  far_a.drain();
  output_slot_put_event(p, b, 9, str("\0\0\0\x09", 4), 3);
  batch();
  batch();
  std::string got = far_a.receive();
  ASSERT_EQ(got.size(), 172u);
  EXPECT_EQ(payload_type_of(got), 0);
}

TEST_F(send_test, HoldSendsOnlyKeepAlives) {
  call_port& p = call_ports[a];
  p.remote_hold = true;
  p.start_rtp();
  uint32_t ts = p.rtp_timestamp;
  // 399 batches hold 200 packet times, on batches 1, 3, up to 399. Only two of them give a
  // datagram, although frames are queued all the while.
  for (int i = 0; i < 2 * 200 - 1; ++i) {
    queue_frames(1);
    batch();
  }
  std::vector<std::string> got = far_a.drain();
  ASSERT_EQ(got.size(), 2u);
  // A keep-alive is four zero bytes, without an RTP header.
  EXPECT_EQ(got[0], std::string(4, '\0'));
  // The stamp keeps moving during hold, by 200 * 80 = 16000 in this run.
  EXPECT_EQ(p.rtp_timestamp - ts, 200u * 80);
}

TEST_F(send_test, JitterReportText) {
  call_port& p = call_ports[a];
  // Totals are summed over the slots by depth: 3 at depth 0, none at 1, and 5 + 1 = 6 at 2. The
  // text ends at the last depth that was counted.
  p.output_slots[0].depth_totals[0] = 3;
  p.output_slots[0].depth_totals[2] = 5;
  p.output_slots[1].depth_totals[2] = 1;
  EXPECT_EQ(jitter_report_text(p), str("3/0/6"));
  p.peak_power = 77;
  EXPECT_EQ(jitter_report_text(p), str("3/0/6 77"));
  // Empties the queue first, so that the report is the only text found below.
  drop_ctrl_queue();
  jitter_report(p);
  // Reporting also resets the peak, so each report covers its own stretch.
  EXPECT_EQ(p.peak_power, 0);
  // The text goes up as the leg's JitterReport.
  std::vector<std::string> posted = ctrl_texts();
  ASSERT_EQ(posted.size(), 1u);
  std::string want = "<qmx:JitterReport><Call-ID>" + text_of(p.key) +
                     "</Call-ID><Report>3/0/6 77</Report></qmx:JitterReport>";
  EXPECT_NE(posted[0].find(want), std::string::npos) << posted[0];
}

TEST_F(send_test, DeepSlotLosesAFrameEveryThousandTwentyFourFrames) {
  call_port& p = call_ports[a];
  p.media_flowing = true;
  queue_frames(4);
  // Each round takes one frame and adds one, so every call finds depth 4, which is why
  // depth_totals[4] ends at 1024. The last call takes its own frame and drops another: 4 to 2.
  for (int i = 0; i < 1023; ++i) {
    p.next_frame(codec_ulaw);
    queue_frames(1);
  }
  EXPECT_EQ(output_slot_depth(p.output_slots[0]), 4);
  p.next_frame(codec_ulaw);  // the 1024th: one more frame goes
  EXPECT_EQ(output_slot_depth(p.output_slots[0]), 2);
  EXPECT_EQ(p.output_slots[0].depth_totals[4], 1024);
  // A slot that ran down to one frame keeps its frames.
  call_port& q = call_ports[b];
  call_ports[a].add_peer(key_of(b));
  q.media_flowing = true;
  for (int i = 0; i < 1024; ++i) {
    output_slot_insert(q, a, codec_ulaw, uint32_t(i * 80), str("x"));
    // The last frame stays queued, so that the 1024th call finds one; only the frame it takes may
    // go.
    if (i < 1023) q.next_frame(codec_ulaw);
  }
  int depth = output_slot_depth(q.output_slots[0]);
  q.next_frame(codec_ulaw);
  EXPECT_EQ(output_slot_depth(q.output_slots[0]), depth - 1);
}

TEST_F(send_test, MonitorsHearBothDirectionsInLinear) {
  far_end far_l;
  int l = media_leg("l", far_l);
  call_port& p = call_ports[a];
  p.add_monitor(key_of(l));
  queue_frames(2);
  p.start_rtp();
  batch();
  output_slot& slot = call_ports[l].output_slots[0];
  // The offset marks the source as a monitored leg, distinct from a feeding the slot as a normal
  // peer.
  EXPECT_EQ(slot.source, a + output_source_monitored);
  ASSERT_GE(output_slot_depth(slot), 2);
  EXPECT_EQ(slot.codecs[slot.read_pos], codec_linear);
  const str& frame = slot.frames[slot.read_pos];
  // 80 PCMU samples become 160 bytes of 16-bit linear.
  ASSERT_EQ(frame.length(), 160);
  // In network byte order, as the listener's batch decodes L16.
  EXPECT_EQ(int16_t((frame[0] << 8) | frame[1]), g711::ulaw_decode(0x21));
}

TEST_F(send_test, MulticastSockets) {
  multicast_ports4.clear();
  multicast_ports6.clear();
  set_setting_raw(setting_mcast_addresses, str(""));
  // An empty setting gives one socket per family; a list gives one for each address, here again
  // one of each.
  multicast_ports_open();
  EXPECT_EQ(multicast_ports4.size(), 1u);
  EXPECT_EQ(multicast_ports6.size(), 1u);
  multicast_ports4.clear();
  multicast_ports6.clear();
  set_setting_raw(setting_mcast_addresses, str("127.0.0.1 ::1"));
  multicast_ports_open();
  EXPECT_EQ(multicast_ports4.size(), 1u);
  EXPECT_EQ(multicast_ports6.size(), 1u);
  // A multicast leg sends through them.
  far_end far_m;
  int m = leg("call", "m");
  call_port& p = call_ports[m];
  p.remote_codecs.add(0, codec_ulaw);
  p.send_codec = codec_ulaw;
  p.packet_size = 20;
  // Without a local key the payload leaves unencrypted and can be compared from byte 12 on.
  p.local_key.clear();
  p.set_multicast();
  p.remote_rtp = far_m.address();
  p.update_rtp_destination();
  p.send_payload(str("multicast-payload"), 0);
  std::string got = far_m.receive();
  EXPECT_EQ(got.substr(12), "multicast-payload");
  multicast_ports4.clear();
  multicast_ports6.clear();
}

TEST_F(send_test, ToneArrivesTranscodedWithGoodSnr) {
  // far_b sends PCMU 1 kHz to b; a hears b and sends PCMA.
  call_port& p = call_ports[a];
  p.send_codec = codec_alaw;
  p.start_rtp();
  transcoder enc, dec;
  std::vector<int16_t> received;
  // Time is simulated: now moves 20 ms per packet, matched by two batches, so the test does not
  // wait.
  rtimestamp now = rtimestamp::now();
  for (int k = 0; k < 50; ++k) {
    std::vector<int16_t> pcm(160);
    // k * 160 + n carries the phase across packets. Restarting the sine at each packet would be a
    // flaw of the input if the frequency did not fit the packet length.
    for (int n = 0; n < 160; ++n)
      pcm[n] =
          int16_t(8000 * std::sin(2 * M_PI * 1000 * (k * 160 + n) / 8000.0));
    str ulaw = enc.encode(codec_ulaw, str(pcm.data(), 320));
    rtp_fields f;
    f.sequence = k;
    f.timestamp = uint32_t(k * 160);
    now += rtimestamp::from_ms(20);
    call_ports[b].receive_rtp(to_str(rtp(f, std::string(ulaw.data(), 160))),
                              far_b.address(), now);
    batch();
    batch();
    for (const std::string& d : far_a.drain()) {
      EXPECT_EQ(payload_type_of(d), 8);
      str lin = dec.decode(codec_alaw, to_str(d.substr(12)), true);
      const int16_t* s = reinterpret_cast<const int16_t*>(lin.data());
      received.insert(received.end(), s, s + lin.length() / 2);
    }
  }
  // 50 packets hold 8000 samples; more than half must arrive before the signal-to-noise ratio
  // means anything.
  ASSERT_GT(received.size(), 4000u);
  EXPECT_GT(tone_snr(received, 1000), 30.0);
}

}  // namespace
}  // namespace media_test
