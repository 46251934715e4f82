// Keys pressed as tones reach the application through a port's receive
// path: PCMU, PCMA and GSM packets from a loopback far end, with reporting
// on and off, and no in-band detection once the leg receives RFC 4733.
#include "bus/dialog_event_messages.h"
#include "media/codecs/codec_registry.h"
#include "media/codecs/transcoder.h"
#include "rtp_fixture.h"
#include "tone_signals.h"

namespace media_test {
namespace {

const char keys[] = "123456789*0#";

bool dtmf_builder_posts() {
  soap_dialog_dtmf(str("probe#x"), str("1"));
  bool posted = !ctrl_texts().empty();
  drop_ctrl_queue();
  return posted;
}

// The key each posted DialogDTMF carries, in order.
std::string posted_keys() {
  std::string out;
  for (const std::string& t : ctrl_texts())
    for (const char* k = keys; *k; ++k)
      if (t.find(std::string(">") + *k + "<") != std::string::npos) out += *k;
  return out;
}

class inband_test : public rtp_test {
 protected:
  void SetUp() override {
    rtp_test::SetUp();
    set_setting_raw(setting_dtmf_gain, str("512"));
    forget_detector_gains();
    a = media_leg("a", far_a);
    now = rtimestamp::now();
  }
  // The keys as 100-ms tones with 100-ms gaps, in 20-ms packets.
  void send_keys(int codec, int payload_type) {
    std::vector<int16_t> v = tone_signals::silence(100);
    for (const char* k = keys; *k; ++k) {
      double lo = 0, hi = 0;
      tone_signals::key_frequencies(*k, lo, hi);
      tone_signals::append(v, tone_signals::tones({{lo, -10}, {hi, -10}}, 100));
      tone_signals::append(v, tone_signals::silence(100));
    }
    transcoder coder;
    for (size_t i = 0; i + 160 <= v.size(); i += 160) {
      rtp_fields f;
      f.payload_type = payload_type;
      f.sequence = seq++;
      f.timestamp = ts;
      ts += 160;
      str payload = coder.encode(codec, tone_signals::to_str(v, i, 160));
      now += rtimestamp::from_ms(20);
      call_ports[a].receive_rtp(
          to_str(rtp(f, std::string(payload.data(), payload.length()))),
          far_a.address(), now);
    }
  }
  far_end far_a;
  int a = -1;
  int seq = 1;
  uint32_t ts = 1000;
  rtimestamp now;
};

TEST_F(inband_test, EveryKeyOnceInEachCodecWhenReportingIsOn) {
  if (!dtmf_builder_posts()) GTEST_SKIP() << "DialogDTMF";
  struct row {
    int codec;
    int payload_type;
  } rows[] = {{codec_ulaw, 0}, {codec_alaw, 8}, {codec_gsm, 3}};
  for (const row& r : rows)
    for (bool report : {true, false}) {
      lock();
      call_ports[a].inband_dtmf = true;
      call_ports[a].report_dtmf = report;
      call_ports[a].dtmf.reset();
      drop_ctrl_queue();
      send_keys(r.codec, r.payload_type);
      std::string got = posted_keys();
      unlock();
      EXPECT_EQ(got, report ? keys : "")
          << "codec " << r.codec << " report " << report;
    }
}

TEST_F(inband_test, NoInbandDetectionOnceTheLegSendsEvents) {
  if (!dtmf_builder_posts()) GTEST_SKIP() << "DialogDTMF";
  lock();
  call_ports[a].inband_dtmf = true;
  call_ports[a].report_dtmf = true;
  call_ports[a].event_payload_type = 101;
  drop_ctrl_queue();
  send_keys(codec_ulaw, 0);
  EXPECT_EQ(posted_keys(), "");
  unlock();
}

// A peer that wants events gets each in-band key as one RFC 4733 event:
// constant timestamp, durations growing, an end packet (the marker bit is
// the relayed packet's own).
TEST_F(inband_test, KeysBecomeEventsForAPeerThatWantsThem) {
  far_end far_b;
  lock();
  int b = media_leg("b", far_b);
  bridge_one_way(a, b);
  call_ports[b].dtmf_to_rfc4733 = true;
  call_ports[a].inband_dtmf = true;
  send_keys(codec_ulaw, 0);
  unlock();
  std::vector<std::string> got = far_b.drain();
  std::string codes;
  uint32_t event_ts = 0;
  int last_duration = 0;
  bool ended = true;
  int audio_during_event = 0;
  for (const std::string& d : got) {
    if (payload_type_of(d) != 101) {
      if (!ended) ++audio_during_event;
      continue;
    }
    ASSERT_GE(d.size(), 16u);
    int code = static_cast<unsigned char>(d[12]);
    bool end = (static_cast<unsigned char>(d[13]) & 0x80) != 0;
    EXPECT_EQ(static_cast<unsigned char>(d[13]) & 0x7F, 10) << "volume";
    int duration = get16(d, 14);
    if (ended) {
      codes += "0123456789*#"[code < 12 ? code : 0];
      event_ts = get32(d, 4);
      last_duration = 0;
    } else {
      EXPECT_EQ(get32(d, 4), event_ts);
    }
    EXPECT_GE(duration, last_duration);
    last_duration = duration;
    ended = end;
  }
  EXPECT_TRUE(ended) << "the last event ends";
  EXPECT_EQ(codes, "123456789*0#");
  EXPECT_EQ(audio_during_event, 0);
}

}  // namespace
}  // namespace media_test
