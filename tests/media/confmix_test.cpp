// The conference mixer: the voice gate and queue, the mix against a 64-bit
// reference, the 20-ms runs, announcements, and tones through real ports.
#include "media/rtp/confmix.h"

#include <cstring>
#include <fstream>
#include <random>

#include "../support/work_dir.h"
#include "media/audio/media_objects.h"
#include "media/audio/wav_cache.h"
#include "media/codecs/g711.h"
#include "rtp_fixture.h"

namespace media_test {
namespace {

// A 160-byte frame of host-order samples.
str frame_of(const std::vector<int16_t>& s) {
  // The length is in bytes, so only a vector of 80 samples gives the 160-byte frame that the mixer
  // adds up.
  return str(s.data(), int(s.size() * 2));
}
str flat_frame(int16_t v) { return frame_of(std::vector<int16_t>(80, v)); }
// A frame whose largest sample is peak (the rest lower).
str peak_frame(int16_t peak) {
  // Only sample 17 carries the peak, so the gate has to scan the frame: peak_frame(400) holds 200
  // everywhere else.
  std::vector<int16_t> s(80, int16_t(peak / 2));
  s[17] = peak;
  return frame_of(s);
}

// Each row sets the three levels by hand and passes one frame to gate(). The speech level follows
// the peak quickly upwards (0 to 1000 for a peak of 8000, an eighth of the way) and slowly
// downwards: with peak 0, 127 * 501 / 128 = 497. A frame of another length passes and leaves the
// levels alone.
TEST(confmix_gate, Table) {
  struct kase {
    const char* name;
    int speech, output, floor;
    str frame;
    bool pass;
    int speech_after, floor_after;
  } cases[] = {
      // (127 * 501 + 400) / 128 = 500: quiet under loud output.
      {"quiet under loud output", 501, 3000, 1024, peak_frame(400), false, 500,
       1024},
      {"output at 1023 passes", 501, 1023, 1024, peak_frame(400), true, 500,
       1024},
      {"quiet floor falls toward 1024", 501, 3000, 2048, peak_frame(400), false,
       500, 2047},
      {"loud speech lifts the floor", 5000, 0, 1024, peak_frame(5000), true,
       5000, 1028},
      {"fast rise", 0, 0, 1024, peak_frame(8000), true, 1000, 1024},
      {"peak above half the output passes", 501, 700, 1024, peak_frame(400),
       true, 500, 1024},
      {"not 160 bytes", 501, 3000, 1024, str("abc"), true, 501, 1024},
      {"negative samples have peak 0", 501, 3000, 1024, flat_frame(-9000),
       false, 497, 1024},
  };
  for (const kase& c : cases) {
    confmix_member m;
    m.speech_level = c.speech;
    m.output_level = c.output;
    m.noise_floor = c.floor;
    EXPECT_EQ(m.gate(c.frame), c.pass) << c.name;
    EXPECT_EQ(m.speech_level, c.speech_after) << c.name;
    EXPECT_EQ(m.noise_floor, c.floor_after) << c.name;
    // The gate reads the output level but must not change it; that is left to update_output_level.
    EXPECT_EQ(m.output_level, c.output) << c.name;
  }
}

// The rise is 1000 + (5000 - 1000) / 4 = 2000. The fall is 2000 * 63 / 64, which integer division
// cuts to 1968.
TEST(confmix_gate, OutputLevelRisesByAQuarterFallsByA64th) {
  confmix_member m;
  m.output_level = 1000;
  m.update_output_level(5000);
  EXPECT_EQ(m.output_level, 2000);
  m.update_output_level(0);
  EXPECT_EQ(m.output_level, 2000 * 63 / 64);
}

// The lock is taken after the base set-up and held through the whole test body. Tear-down goes the
// other way round: the ports, and with them their conferences, are freed while the lock is still
// held.
class confmix_test : public rtp_test {
 protected:
  void SetUp() override {
    rtp_test::SetUp();
    lock();
  }
  void TearDown() override {
    free_all_ports();
    unlock();
    rtp_test::TearDown();
  }
  // n ports without far ends, all joined to conference id.
  std::vector<int> room(int n, int id = 7) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i) {
      int p = leg("room", ("m" + std::to_string(i)).c_str());
      // The first port to join brings the mixer into being, so mixer(id) may be used only after
      // room(); set_conference(0) takes a port out again, and the mixer goes with its last member.
      call_ports[p].set_conference(id);
      out.push_back(p);
    }
    return out;
  }
  static confmix& mixer(int id = 7) { return *confmixs.at(id); }
  // Queues the frame with the member's gate open (nothing loud heard).
  static void put(int port, const str& frame, int id = 7) {
    // An output level below 1024 lets even a quiet frame through, as the gate table shows with
    // 1023. It is set anew before each frame because the level may have moved since the last one.
    mixer(id).members[port].output_level = 0;
    mixer(id).put_frame(port, frame);
  }
  // The frames in the port's slot 512, as host-order samples, removed.
  static std::vector<std::vector<int16_t>> taken(int port) {
    std::vector<std::vector<int16_t>> out;
    call_port& p = call_ports[port];
    int s = output_slot_find(p, output_source_mixer);
    // A port without a mixer slot gives an empty list, so a caller's at(0) throws and fails the
    // test instead of reading past the end.
    if (s < 0) return out;
    output_slot& slot = p.output_slots[s];
    // The slot is a ring: equal positions mean empty, and the read position wraps at
    // output_slot_entries. Each entry is cleared before the position moves on.
    while (slot.read_pos != slot.write_pos) {
      EXPECT_EQ(slot.codecs[slot.read_pos], codec_linear);
      const str& f = slot.frames[slot.read_pos];
      EXPECT_EQ(f.length(), 160);
      std::vector<int16_t> v;
      for (int i = 0; i + 1 < f.length(); i += 2)
        v.push_back(int16_t((f[i] << 8) | f[i + 1]));
      out.push_back(v);
      slot.frames[slot.read_pos].clear();
      slot.read_pos = (slot.read_pos + 1) % output_slot_entries;
    }
    return out;
  }
};

TEST_F(confmix_test, SeventhQueuedFrameIsLostAndOddLengthsAddNothing) {
  auto m = room(2);
  // The queue holds six frames and the newest is the one refused: the loop below hears 1 to 6 in
  // order, and 7 never comes.
  for (int i = 1; i <= 7; ++i) mixer().put_frame(m[0], flat_frame(int16_t(i)));
  EXPECT_EQ(mixer().members[m[0]].queued(), 6);
  for (int i = 1; i <= 6; ++i) {
    mixer().mix_frame();
    EXPECT_EQ(taken(m[1]).at(0), std::vector<int16_t>(80, int16_t(i)));
    taken(m[0]);
  }
  // A piece that is not 160 bytes passes the gate, is queued, and is
  // neither added nor subtracted.
  mixer().put_frame(m[0], str("short"));
  mixer().put_frame(m[1], flat_frame(100));
  EXPECT_EQ(mixer().members[m[0]].queued(), 1);
  // The sum is 100 from m[1] alone. m[0] hears it whole, since its odd piece is not subtracted,
  // and m[1] hears 100 - 100 = 0.
  mixer().mix_frame();
  EXPECT_EQ(taken(m[0]).at(0), std::vector<int16_t>(80, 100));
  EXPECT_EQ(taken(m[1]).at(0), std::vector<int16_t>(80, 0));
  // Empty frames and strangers are ignored.
  mixer().put_frame(m[0], str());
  mixer().put_frame(9999, flat_frame(1));
  EXPECT_EQ(mixer().members[m[0]].queued(), 0);
}

TEST_F(confmix_test, ResetMemberEmptiesQueueAndLevelsKeepsFloor) {
  auto m = room(1);
  // The two frames and the levels set by hand make every checked value differ from zero first, so
  // the zeros after the reset prove something.
  confmix_member& x = mixer().members[m[0]];
  mixer().put_frame(m[0], peak_frame(9000));
  mixer().put_frame(m[0], peak_frame(9000));
  x.output_level = 700;
  x.noise_floor = 1500;
  mixer().reset_member(m[0]);
  EXPECT_EQ(x.queued(), 0);
  EXPECT_EQ(x.speech_level, 0);
  EXPECT_EQ(x.output_level, 0);
  EXPECT_EQ(x.noise_floor, 1500);
}

TEST_F(confmix_test, TwoMembersHearEachOtherClippedAndSumsClip) {
  auto m = room(3);
  put(m[0], flat_frame(20000));
  put(m[1], flat_frame(20000));
  mixer().mix_frame();
  taken(m[1]);
  // The own frame is taken from the full sum before clipping: 40000 - 20000 = 20000. Clipping
  // first would give 32767 - 20000 = 12767.
  EXPECT_EQ(taken(m[0]).at(0), std::vector<int16_t>(80, 20000));
  EXPECT_EQ(taken(m[2]).at(0), std::vector<int16_t>(80, 32767))
      << "a member with nothing queued hears the whole sum, clipped";
  put(m[0], flat_frame(-20000));
  put(m[1], flat_frame(-20000));
  mixer().mix_frame();
  EXPECT_EQ(taken(m[2]).at(0), std::vector<int16_t>(80, -32768));
  taken(m[0]);
  taken(m[1]);
  // Two members alone: exactly each other.
  call_ports[m[2]].set_conference(0);
  std::vector<int16_t> a(80), b(80);
  for (int i = 0; i < 80; ++i) {
    a[size_t(i)] = int16_t(i * 400 - 16000);
    b[size_t(i)] = int16_t(32767 - i);
  }
  put(m[0], frame_of(a));
  put(m[1], frame_of(b));
  mixer().mix_frame();
  EXPECT_EQ(taken(m[0]).at(0), b);
  EXPECT_EQ(taken(m[1]).at(0), a);
}

TEST_F(confmix_test, LoneMemberHearsSilence) {
  auto m = room(1);
  mixer().put_frame(m[0], flat_frame(12345));
  // A member alone still gets a frame; it holds the sum less its own samples, which is all zeros.
  mixer().mix_frame();
  EXPECT_EQ(taken(m[0]).at(0), std::vector<int16_t>(80, 0));
}

TEST_F(confmix_test, EachHearsTheSumOfTheOthers) {
  // The fixed seed gives the same samples and the same gaps in each run, so a failing member and
  // round can be found again.
  std::mt19937 rng(51);
  for (int n : {3, 50}) {
    // The member count doubles as the conference id, so the rooms of 3 and of 50 have mixers of
    // their own.
    auto m = room(n, n);
    for (int round = 0; round < 4; ++round) {
      std::vector<std::vector<int16_t>> sent(static_cast<size_t>(n));
      for (int k = 0; k < n; ++k) {
        if (rng() % 5 == 0) continue;  // some send nothing
        sent[size_t(k)].resize(80);
        for (int16_t& s : sent[size_t(k)]) s = int16_t(rng());
        confmix_member& x = mixer(n).members[m[size_t(k)]];
        x.output_level = 0;  // every frame passes the gate
        mixer(n).put_frame(m[size_t(k)], frame_of(sent[size_t(k)]));
      }
      mixer(n).mix_frame();
      for (int k = 0; k < n; ++k) {
        std::vector<int16_t> want(80);
        for (int i = 0; i < 80; ++i) {
          // Fifty full-scale samples reach about 1.6 million, far beyond 16 bits. The reference
          // adds up the others directly, without subtracting, and clips once at the end.
          int64_t sum = 0;
          for (int j = 0; j < n; ++j)
            if (j != k && !sent[size_t(j)].empty())
              sum += sent[size_t(j)][size_t(i)];
          want[size_t(i)] = int16_t(std::clamp<int64_t>(sum, -32768, 32767));
        }
        ASSERT_EQ(taken(m[size_t(k)]).at(0), want)
            << n << " members, member " << k << ", round " << round;
      }
    }
    for (int p : m) call_ports[p].set_conference(0);
  }
  EXPECT_EQ(confmixs_count(), 0);
}

TEST_F(confmix_test, RunsEveryTwentyMillisecondsTwoFramesEach) {
  rtimestamp before = rtimestamp::now();
  auto m = room(2);
  rtimestamp after = rtimestamp::now();
  confmix& x = mixer();
  EXPECT_TRUE(x.timer.is_armed());
  // The mixer is made somewhere between the two clock readings, so its first run must be planned
  // 20 ms after a moment in that span.
  EXPECT_GE(x.next_time, plus_ms(before, 20));
  EXPECT_LE(x.next_time, plus_ms(after, 20));
  rtimestamp planned = x.next_time;
  confmix::next_sample(7);
  EXPECT_EQ(taken(m[0]).size(), 2u);
  // The next run is counted from the planned time, not from the time the run really happened, so
  // small delays do not add up.
  EXPECT_EQ(x.next_time, plus_ms(planned, 20));
  // 50 ms late: due at once, and the rhythm goes on from then.
  x.next_time = plus_ms(rtimestamp::now(), -70);
  rtimestamp late = rtimestamp::now();
  confmix::next_sample(7);
  EXPECT_GE(x.next_time, late);
  EXPECT_EQ(x.timer.remaining_ms(), 0);
  rtimestamp caught_up = x.next_time;
  confmix::next_sample(7);
  EXPECT_EQ(x.next_time, plus_ms(caught_up, 20));
  // m[1] was not drained until now, so it holds the two frames of each of the three runs.
  EXPECT_EQ(taken(m[1]).size(), 6u);
  // A port added twice keeps its queue.
  x.put_frame(m[0], flat_frame(5));
  x.add_member(call_ports[m[0]]);
  EXPECT_EQ(x.members[m[0]].queued(), 1);
  // A second slot would mean that adding the port again had set up its output twice.
  EXPECT_EQ(call_ports[m[0]].output_slots[1].source, -1);
  // The last member leaving cancels the timer with the mixer.
  rtp_batch_timer.clear();
  int jobs_with_mixer = rtp_thread_queue.entry_count();
  for (int p : m) call_ports[p].set_conference(0);
  EXPECT_EQ(confmixs_count(), 0);
  rtp_batch_timer.clear();
  EXPECT_EQ(rtp_thread_queue.entry_count(), jobs_with_mixer - 1);
  confmix::next_sample(7);  // a job of a gone mixer does nothing
}

TEST_F(confmix_test, AnnouncementListsWhilePlaying) {
  auto m = room(1);
  confmix& x = mixer();
  x.set_playback(str("  first.wav second.wav"));
  // The announcement counts as open straight after the call, before any audio request is run.
  // Leading spaces are skipped, the first name leaves the list, and later names are joined on with
  // one space.
  EXPECT_TRUE(x.announcement.is_open());
  EXPECT_EQ(text_of(x.playlist), "second.wav");
  x.set_playback(str("third.wav"));
  EXPECT_EQ(text_of(x.playlist), "second.wav third.wav");
}

TEST_F(confmix_test, MembersNeverRelay) {
  far_end fa, fb;
  int a = media_leg("a", fa), b = media_leg("b", fb);
  bridge(a, b);
  // Without a relay to begin with, the zero after joining would prove nothing. The bridge outlasts
  // the conference, so leaving brings the relay back.
  ASSERT_EQ(call_ports[a].passthrough, 1);
  call_ports[a].set_conference(3);
  EXPECT_EQ(call_ports[a].passthrough, 0);
  call_ports[a].set_conference(0);
  EXPECT_EQ(call_ports[a].passthrough, 1);
}

// The announcement's samples reach every member; the next file follows at
// the end of the first.
class confmix_file_test : public confmix_test {
 protected:
  work_dir dir;
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    audio_reset_for_test();
    confmix_test::SetUp();
  }
  void TearDown() override {
    // The ports and mixers go first, then the requests still queued are run, and only then is the
    // audio state reset.
    confmix_test::TearDown();
    audio_run_requests();
    audio_reset_for_test();
  }
  static void put_pcm(const std::string& name, int16_t value, int samples) {
    // Writes the lowest n bytes, low byte first, whatever the host's order: le(8000, 4) gives 40
    // 1F 00 00.
    auto le = [](uint32_t v, int n) {
      std::string s;
      for (int i = 0; i < n; ++i) s += char(v >> (8 * i));
      return s;
    };
    std::string data;
    for (int i = 0; i < samples; ++i) data += le(uint16_t(value), 2);
    std::string fmt =
        le(1, 2) + le(1, 2) + le(8000, 4) + le(16000, 4) + le(2, 2) + le(16, 2);
    // The RIFF size counts everything after itself, from "WAVE" on: for 160 samples that is 36
    // bytes of headers and 320 of data, 356 in all.
    std::string body = "WAVEfmt " + le(16, 4) + fmt + "data" +
                       le(uint32_t(data.size()), 4) + data;
    std::ofstream(name, std::ios::binary)
        << "RIFF" << le(uint32_t(body.size()), 4) << body;
  }
};

TEST_F(confmix_file_test, AnnouncementThenTheNextFile) {
  put_pcm("one.wav", 1000, 160);
  put_pcm("two.wav", -2000, 80);
  auto m = room(2);
  confmix& x = mixer();
  x.set_playback(str("one.wav two.wav"));
  audio_run_requests();
  // Only frame 0 carries this voice: m[0] hears the announcement's 1000 without its own 300, m[1]
  // hears 1300.
  x.put_frame(m[0], flat_frame(300));
  std::vector<std::vector<int16_t>> heard0, heard1;
  for (int i = 0; i < 6; ++i) {
    x.mix_frame();
    // Audio requests made during a frame are run before the next one, so that the change of files
    // falls on a fixed frame.
    audio_run_requests();
    for (auto& f : taken(m[0])) heard0.push_back(f);
    for (auto& f : taken(m[1])) heard1.push_back(f);
  }
  ASSERT_EQ(heard0.size(), 6u);
  EXPECT_EQ(heard0[0], std::vector<int16_t>(80, 1000));
  EXPECT_EQ(heard1[0], std::vector<int16_t>(80, 1300));
  EXPECT_EQ(heard0[1], std::vector<int16_t>(80, 1000));
  // The end of one.wav is found in frame 2, two.wav is heard from frame 3.
  EXPECT_EQ(heard0[2], std::vector<int16_t>(80, 0));
  EXPECT_EQ(heard0[3], std::vector<int16_t>(80, -2000));
  EXPECT_EQ(heard1[3], std::vector<int16_t>(80, -2000));
  EXPECT_EQ(heard0[5], std::vector<int16_t>(80, 0));
  EXPECT_FALSE(x.announcement.is_open());
}

// Power of the tone in the samples (a single-bin DFT).
double tone_power(const std::vector<int16_t>& s, double hz) {
  double re = 0, im = 0;
  for (size_t n = 0; n < s.size(); ++n) {
    double w = 2 * M_PI * hz * double(n) / 8000.0;
    re += s[n] * std::cos(w);
    im += s[n] * std::sin(w);
  }
  return (re * re + im * im) / double(s.size());
}

// Three callers on real sockets send tones of their own as PCMU; each far
// end gets the other two and not its own, through its own batch.
TEST_F(confmix_test, ThreeCallersHearTheOtherTwoTones) {
  far_end far[3];
  const double hz[3] = {500, 800, 1300};
  int p[3];
  for (int k = 0; k < 3; ++k) {
    p[k] = media_leg(("t" + std::to_string(k)).c_str(), far[k]);
    call_ports[p[k]].set_conference(11);
    call_ports[p[k]].start_rtp();
  }
  rtimestamp now = rtimestamp::now();
  std::vector<int16_t> got[3];
  for (int packet = 0; packet < 60; ++packet) {
    for (int k = 0; k < 3; ++k) {
      std::string payload;
      for (int i = 0; i < 160; ++i) {
        // Time runs on across packets, so the tone has no phase jump at packet borders. At 8000
        // each, even three tones together stay below full scale.
        double t = double(packet * 160 + i) / 8000.0;
        payload += char(
            g711::ulaw_encode(int16_t(8000 * std::sin(2 * M_PI * hz[k] * t))));
      }
      rtp_fields f;
      f.sequence = packet;
      f.timestamp = uint32_t(packet * 160);
      f.ssrc = uint32_t(0x100 + k);
      now += rtimestamp::from_ms(20);
      call_ports[p[k]].receive_rtp(to_str(rtp(f, payload)), far[k].address(),
                                   now);
    }
    // One run mixes two 80-sample frames, as much as the 160 samples each caller has just sent.
    confmix::next_sample(11);
    call_port::next_rtp_batch();
    call_port::next_rtp_batch();
    for (int k = 0; k < 3; ++k)
      for (const std::string& d : far[k].drain()) {
        EXPECT_EQ(payload_type_of(d), 0);
        // The coded samples start after the 12-byte fixed RTP header.
        for (size_t i = 12; i < d.size(); ++i)
          got[k].push_back(g711::ulaw_decode(uint8_t(d[i])));
      }
  }
  for (int k = 0; k < 3; ++k) {
    ASSERT_GE(got[k].size(), 8000u) << k;
    // Only the last half second is judged, so the start-up of gate and queues does not count; the
    // size check above keeps the iterator within range.
    std::vector<int16_t> tail(got[k].end() - 4000, got[k].end());
    double own = tone_power(tail, hz[k]);
    for (int j = 0; j < 3; ++j) {
      if (j == k) continue;
      double other = tone_power(tail, hz[j]);
      // 40 dB is 10000 times the power. The lower bound on own keeps the division defined when
      // none of the member's tone is left.
      EXPECT_GT(10 * std::log10(other / std::max(own, 1e-3)), 40)
          << "member " << k << " hears " << hz[j] << " Hz over its own";
    }
  }
}

}  // namespace
}  // namespace media_test
