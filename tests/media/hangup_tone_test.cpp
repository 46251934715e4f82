// A busy tone heard on a leg marked for hang-up tones ends the leg with the
// Busy Tone reason; the same audio on an unmarked leg changes nothing.
#include "media/codecs/codec_registry.h"
#include "media/codecs/transcoder.h"
#include "media_log.h"
#include "rtp_fixture.h"
#include "tone_signals.h"

namespace media_test {
namespace {

class hangup_tone_test : public rtp_test {
 protected:
  void SetUp() override {
    rtp_test::SetUp();
    set_setting_raw(setting_tone_gain, str("256"));
    forget_detector_gains();
    a = media_leg("a", far_a);
    call_port& p = call_ports[a];
    p.local_party = name_addr(uri(str("sip:100@pbx.example")));
    p.remote_party = name_addr(uri(str("sip:200@trunk.example")));
    now = rtimestamp::now();
  }
  void TearDown() override {
    log_capture_stop();
    rtp_test::TearDown();
  }
  // Speech-like tones for 2 s, then the busy tone (0.5 s on, 0.5 s off).
  void play(int seconds_of_busy) {
    std::vector<int16_t> v;
    tone_signals::append(v, tone_signals::tones({{300, -15}, {910, -18}}, 700));
    tone_signals::append(v,
                         tone_signals::tones({{520, -12}, {1400, -20}}, 800));
    tone_signals::append(v, tone_signals::silence(500));
    long at = 0;
    for (int s = 0; s < seconds_of_busy; ++s) {
      tone_signals::append(
          v, tone_signals::tones({{480, -20}, {620, -20}}, 500, at));
      tone_signals::append(v, tone_signals::silence(500));
      at += 8000;
    }
    transcoder coder;
    for (size_t i = 0; i + 160 <= v.size(); i += 160) {
      rtp_fields f;
      f.sequence = seq++;
      f.timestamp = ts;
      ts += 160;
      str payload = coder.encode(codec_ulaw, tone_signals::to_str(v, i, 160));
      now += rtimestamp::from_ms(20);
      call_ports[a].receive_rtp(
          to_str(rtp(f, std::string(payload.data(), payload.length()))),
          far_a.address(), now);
      if (call_ports[a].tones.detected() && detected_at < 0)
        detected_at = long(i + 160);
    }
  }
  far_end far_a;
  int a = -1;
  int seq = 1;
  uint32_t ts = 0;
  long detected_at = -1;
  rtimestamp now;
};

TEST_F(hangup_tone_test, BusyToneEndsTheMarkedLeg) {
  log_capture_start(log_media);
  lock();
  call_ports[a].hangup_tone_detection = true;
  play(8);
  ASSERT_TRUE(call_ports[a].tones.detected());
  // The sixth counted onset is 6 s into the busy tone, which starts at 2 s.
  EXPECT_GE(detected_at, 8 * 8000);
  EXPECT_LE(detected_at, 8 * 8000 + 1280);
  EXPECT_EQ(call_ports[a].media_timeout, 0);
  drop_ctrl_queue();
  call_ports[a].last_rtp_time = rtimestamp::now();
  call_ports[a].last_rtp_time += rtimestamp::from_s(-1);
  call_port::rtp_hangup(a);
  EXPECT_EQ(log_count("Tone: Hangup tone detected on call from 100 to 200", 8),
            1);
  bool hangup = false;
  for (const std::string& t : ctrl_texts())
    if (t.find("DialogHangup") != std::string::npos) hangup = true;
  EXPECT_TRUE(hangup);
  EXPECT_TRUE(call_ports[a].is_free());
  unlock();
}

TEST_F(hangup_tone_test, UnmarkedLegIgnoresTheTone) {
  lock();
  // As a trunk without analog_trunk sets it.
  call_ports[a].hangup_tone_detection = false;
  play(8);
  EXPECT_FALSE(call_ports[a].tones.detected());
  EXPECT_NE(call_ports[a].media_timeout, 0);
  unlock();
}

}  // namespace
}  // namespace media_test
