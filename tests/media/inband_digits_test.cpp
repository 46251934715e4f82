// Keys reach the application through every path of a leg: tones in PCMU,
// PCMA and GSM packets, RFC 4733 events and INFO Signal lines, each once
// while AnalyseDTMF is on and never while it is off; no in-band detection
// once the leg receives RFC 4733; a peer that takes INFO gets each digit
// relayed once; the leg's own prompt never reaches its detector; in-band
// keys become RFC 4733 events for a peer that wants them.
#include <fstream>

#include "../support/work_dir.h"
#include "bus/dialog_event_messages.h"
#include "bus/dispatch.h"
#include "bus/envelope.h"
#include "media/audio/media_objects.h"
#include "media/audio/wav_cache.h"
#include "media/codecs/codec_registry.h"
#include "media/codecs/transcoder.h"
#include "rtp_fixture.h"
#include "sipleg_fixture.h"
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
  // The keys as 100-ms tones with 100-ms gaps, in 20-ms packets; with
  // `marked` every packet carries the marker bit.
  void send_keys(int codec, int payload_type, bool marked = false,
                 const char* which = keys) {
    std::vector<int16_t> v = tone_signals::silence(100);
    for (const char* k = which; *k; ++k) {
      double lo = 0, hi = 0;
      tone_signals::key_frequencies(*k, lo, hi);
      tone_signals::append(v, tone_signals::tones({{lo, -10}, {hi, -10}}, 100));
      tone_signals::append(v, tone_signals::silence(100));
    }
    transcoder coder;
    for (size_t i = 0; i + 160 <= v.size(); i += 160) {
      rtp_fields f;
      f.payload_type = payload_type;
      f.marker = marked;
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
// constant timestamp, durations growing, an end packet, the marker bit on
// the first packet alone whatever the audio packets carried. Keys A to D
// are relayed as events 12 to 15.
TEST_F(inband_test, KeysBecomeEventsForAPeerThatWantsThem) {
  const char* pressed = "123456789*0#ABCD";
  far_end far_b;
  lock();
  int b = media_leg("b", far_b);
  bridge_one_way(a, b);
  call_ports[b].dtmf_to_rfc4733 = true;
  call_ports[a].inband_dtmf = true;
  send_keys(codec_ulaw, 0, true, pressed);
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
    EXPECT_EQ(marker_of(d), ended) << "marker, event " << codes.size();
    if (ended) {
      codes += "0123456789*#ABCD"[code & 15];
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
  EXPECT_EQ(codes, pressed);
  EXPECT_EQ(audio_during_event, 0);
}

// The digit of every DialogDTMF posted, in order.
std::string posted_digits() {
  std::string out;
  for (const std::string& t : ctrl_texts()) {
    if (t.find("DialogDTMF") == std::string::npos) continue;
    size_t at = t.find("<DTMF>");
    out += at == std::string::npos ? '?' : t[at + 6];
  }
  return out;
}

// The Signal character of every INFO the far end received, in order.
std::string relayed_signals(const std::vector<sip_packet>& wire) {
  std::string out;
  for (const sip_packet& p : wire) {
    if (!p.request || text_of(p.method) != "INFO" || p.bodies().empty())
      continue;
    std::string body = text_of(p.bodies().front().text);
    if (body.rfind("Signal=", 0) == 0 && body.size() > 7) out += body[7];
  }
  return out;
}

int answers_to_info(const std::vector<sip_packet>& wire) {
  int n = 0;
  for (const sip_packet& p : wire)
    n += !p.request && p.code == 200 && text_of(p.cseq_method) == "INFO";
  return n;
}

enum class path { tones, events, info };

class digit_paths : public sipleg_test {
 protected:
  void SetUp() override {
    sipleg_test::SetUp();
    if (IsSkipped()) return;
    rtimestamp::init();
    set_setting_raw(setting_dtmf_gain, str("512"));
    forget_detector_gains();
    audio_reset_for_test();
    now = rtimestamp::now();
  }
  void TearDown() override {
    srv_run_mutex.lock();
    rtp_batch_timer.clear();
    rtp_batch_clock.clear();
    free_all_ports();
    srv_run_mutex.unlock();
    audio_run_requests();
    audio_reset_for_test();
    sipleg_test::TearDown();
  }

  // The caller's offer: PCMU, PCMA and GSM, with or without telephone-event,
  // RTP to `rtp_port`.
  static std::string invite(bool events, int rtp_port) {
    std::string sdp =
        "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\n"
        "t=0 0\r\nm=audio " +
        std::to_string(rtp_port) + " RTP/AVP 0 8 3" +
        (events ? " 101\r\na=rtpmap:101 telephone-event/8000\r\n" : "\r\n") +
        "a=sendrecv\r\n";
    return std::string(
               "INVITE sip:200@127.0.0.1 SIP/2.0\n"
               "Via: SIP/2.0/UDP 127.0.0.1:5070;branch=z9hG4bK-paths" +
               std::to_string(++invites) +
               "\n"
               "From: <sip:100@127.0.0.1>;tag=caller1\n"
               "To: <sip:200@127.0.0.1>;tag=own1\n"
               "Call-ID: leg-1@test\n"
               "CSeq: 1 INVITE\n"
               "Contact: <sip:100@127.0.0.1:5070>\n"
               "Content-Type: application/sdp\n"
               "Content-Length: ") +
           std::to_string(sdp.size()) + "\n\n" + sdp;
  }

  // The caller's leg answered by the application with AnalyseDTMF as given
  // (and a prompt when `files` is not empty), acknowledged, with a peer leg
  // whose far end takes digits by INFO.
  call_port& answered(bool events, bool analyse, const char* files = "") {
    int i = incoming(received(invite(events, far_rtp.port)));
    EXPECT_GE(i, 0);
    call_port& port = call_ports[i];
    port.replay_policy_queue();
    std::string state =
        std::string(
            "<qmx:SetDialogState><CallID>leg-1@test#own1</CallID>"
            "<StateCode>200</StateCode><StateReason>Ok</StateReason>") +
        (*files ? std::string("<PlayFile>") + files + "</PlayFile>" : "") +
        "<AnalyseDTMF>" + (analyse ? "true" : "false") +
        "</AnalyseDTMF></qmx:SetDialogState>";
    srv_run_mutex.lock();
    srv_soap_dispatch(soap_envelope(str(state.c_str())));
    srv_run_mutex.unlock();
    sip_packet ack = received(request_text("ACK", 1));
    port.receive_request(ack);
    int q = leg("peer-2@test", "p2");
    EXPECT_GE(q, 0);
    call_port& peer = call_ports[q];
    peer.local_party = name_addr("<sip:200@127.0.0.1>;tag=p2");
    peer.remote_party = name_addr("<sip:300@127.0.0.1>;tag=far2");
    peer.route_sets[str("far2")].entries.push_back(
        name_addr("<sip:300@127.0.0.1:5070>"));
    peer.peer_dtmf_info = true;
    port.peers.insert(q);
    wire();
    drop_ctrl_queue();
    return port;
  }

  // One 20-ms packet of `codec` (payload type `pt`) from the caller.
  void receive(call_port& port, int codec, int pt,
               const std::vector<int16_t>& v, size_t at) {
    rtp_fields f;
    f.payload_type = pt;
    f.sequence = seq++;
    f.timestamp = ts;
    ts += 160;
    str payload = coder.encode(codec, tone_signals::to_str(v, at, 160));
    now += rtimestamp::from_ms(20);
    port.receive_rtp(
        to_str(rtp(f, std::string(payload.data(), payload.length()))),
        far_rtp.address(), now);
  }

  // The keys as 100-ms tones at -10 dBFS with 100-ms gaps.
  static std::vector<int16_t> key_tones(const char* which) {
    std::vector<int16_t> v = tone_signals::silence(100);
    for (const char* k = which; *k; ++k) {
      double lo = 0, hi = 0;
      tone_signals::key_frequencies(*k, lo, hi);
      tone_signals::append(v, tone_signals::tones({{lo, -10}, {hi, -10}}, 100));
      tone_signals::append(v, tone_signals::silence(100));
    }
    return v;
  }

  void send_tones(call_port& port, int codec, int pt) {
    std::vector<int16_t> v = key_tones(keys);
    srv_run_mutex.lock();
    for (size_t i = 0; i + 160 <= v.size(); i += 160)
      receive(port, codec, pt, v, i);
    srv_run_mutex.unlock();
  }

  // Each key as an RFC 4733 event on payload type 101: five packets of
  // growing duration, then three end packets, one timestamp per event.
  void send_events(call_port& port) {
    srv_run_mutex.lock();
    for (int code = 0; code < 12; ++code) {
      for (int n = 1; n <= 8; ++n) {
        bool end = n > 5;
        int duration = 160 * (end ? 5 : n);
        rtp_fields f;
        f.payload_type = 101;
        f.marker = n == 1;
        f.sequence = seq++;
        f.timestamp = ts;
        std::string payload = {char(code), char(end ? 0x8A : 0x0A),
                               char(duration >> 8), char(duration & 0xFF)};
        now += rtimestamp::from_ms(20);
        port.receive_rtp(to_str(rtp(f, payload)), far_rtp.address(), now);
      }
      ts += 160 * 10;
    }
    srv_run_mutex.unlock();
  }

  std::vector<sip_packet> send_info(call_port& port, const char* signal) {
    std::string body = std::string("Signal=") + signal + "\r\nDuration=160\r\n";
    sip_packet info = received(request_text(
        "INFO", cseq++, "Content-Type: application/dtmf-relay\n", body));
    port.receive_request(info);
    return wire();
  }

  media_test::far_end far_rtp;
  transcoder coder;
  int seq = 1;
  int cseq = 2;
  uint32_t ts = 1000;
  rtimestamp now;
  static int invites;
};

int digit_paths::invites = 0;

TEST_F(digit_paths, EachPathGivesEveryDigitOnceWithAnalyseDtmfAndNoneWithout) {
  if (!dtmf_builder_posts()) GTEST_SKIP() << "DialogDTMF";
  struct row {
    const char* name;
    path kind;
    bool events;  // the offer holds telephone-event
    int codec;
    int pt;
    const char* signal;   // INFO only
    const char* digits;   // reported while AnalyseDTMF is on
    const char* relayed;  // INFO to the peer, either way
  } rows[] = {
      {"tones in PCMU", path::tones, false, codec_ulaw, 0, "", keys, keys},
      {"tones in PCMA", path::tones, false, codec_alaw, 8, "", keys, keys},
      {"tones in GSM", path::tones, false, codec_gsm, 3, "", keys, keys},
      {"RFC 4733 events", path::events, true, 0, 101, "", "0123456789*#", ""},
      {"tones beside telephone-event", path::tones, true, codec_ulaw, 0, "", "",
       ""},
      {"INFO Signal=5", path::info, false, 0, 0, "5", "5", "5"},
      {"INFO Signal=*", path::info, false, 0, 0, "*", "*", "*"},
      // Event 12 is relayed as "A" but not reported.
      {"INFO Signal=a", path::info, false, 0, 0, "a", "", "A"},
      {"INFO Signal=5 beside telephone-event", path::info, true, 0, 0, "5", "5",
       ""},
  };
  for (const row& r : rows)
    for (bool analyse : {true, false}) {
      std::string name = std::string(r.name) + (analyse ? ", on" : ", off");
      call_port& port = answered(r.events, analyse);
      EXPECT_EQ(port.report_dtmf, analyse) << name;
      std::vector<sip_packet> w;
      if (r.kind == path::tones) send_tones(port, r.codec, r.pt);
      if (r.kind == path::events) send_events(port);
      if (r.kind == path::info) {
        w = send_info(port, r.signal);
        EXPECT_EQ(answers_to_info(w), 1) << name;
      } else {
        w = wire();
      }
      EXPECT_EQ(posted_digits(), analyse ? r.digits : "") << name;
      EXPECT_EQ(relayed_signals(w), r.relayed) << name;
      srv_run_mutex.lock();
      free_all_ports();
      srv_run_mutex.unlock();
      drop_ctrl_queue();
    }
}

// Keys A to D are in no service's menu: in-band or by INFO they are never
// reported, and an INFO peer gets them relayed.
TEST_F(digit_paths, KeysAToDAreRelayedButNotReported) {
  if (!dtmf_builder_posts()) GTEST_SKIP() << "DialogDTMF";
  call_port& port = answered(false, true);
  std::vector<int16_t> v = key_tones("ABCD");
  srv_run_mutex.lock();
  for (size_t i = 0; i + 160 <= v.size(); i += 160)
    receive(port, codec_ulaw, 0, v, i);
  srv_run_mutex.unlock();
  EXPECT_EQ(relayed_signals(wire()), "ABCD");
  EXPECT_EQ(relayed_signals(send_info(port, "D")), "D");
  EXPECT_EQ(posted_digits(), "");
}

// The fax calling tone is passed on, as "F" to the application and by INFO
// Signal=F, only while fax detection is on; otherwise it is no key.
TEST_F(digit_paths, FaxToneOnlyWithFaxDetection) {
  if (!dtmf_builder_posts()) GTEST_SKIP() << "DialogDTMF";
  std::vector<int16_t> v;
  for (int burst = 0; burst < 2; ++burst) {
    tone_signals::append(v, tone_signals::tones({{1100, -13}}, 500));
    tone_signals::append(v, tone_signals::silence(1000));
  }
  for (bool fax : {false, true}) {
    call_port& port = answered(false, true);
    port.fax_detection = fax;
    srv_run_mutex.lock();
    for (size_t i = 0; i + 160 <= v.size(); i += 160)
      receive(port, codec_ulaw, 0, v, i);
    srv_run_mutex.unlock();
    EXPECT_EQ(relayed_signals(wire()), fax ? "FF" : "") << fax;
    EXPECT_EQ(posted_digits(), fax ? "FF" : "") << fax;
    srv_run_mutex.lock();
    free_all_ports();
    srv_run_mutex.unlock();
    drop_ctrl_queue();
  }
}

// A PCM WAV file of the samples.
void write_wav(const std::string& name, const std::vector<int16_t>& v) {
  auto le = [](uint32_t x, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s += char(x >> (8 * i));
    return s;
  };
  std::string data(reinterpret_cast<const char*>(v.data()), v.size() * 2);
  std::ofstream(name, std::ios::binary)
      << "RIFF" << le(uint32_t(36 + data.size()), 4) << "WAVEfmt " << le(16, 4)
      << le(1, 2) << le(1, 2) << le(8000, 4) << le(16000, 4) << le(2, 2)
      << le(16, 2) << "data" << le(uint32_t(data.size()), 4) << data;
}

// The leg's prompt is a row of "9" tones; the caller presses 5 while it
// plays. The far end hears the nines; the application hears one 5.
TEST_F(digit_paths, OwnPromptNeverReachesTheDetector) {
  if (!dtmf_builder_posts()) GTEST_SKIP() << "DialogDTMF";
  work_dir dir;
  ASSERT_TRUE(dir.ok());
  write_wav("nines.wav", key_tones("999999999"));
  call_port& port = answered(false, true, "nines.wav");
  // The caller's 5 sounds from 1.1 s, with the prompt's sixth nine.
  std::vector<int16_t> caller = tone_signals::silence(1000);
  std::vector<int16_t> five = key_tones("5");
  tone_signals::append(caller, five);
  tone_signals::append(caller, tone_signals::silence(900));
  std::string heard;
  dtmf_detector far_ear;
  far_ear.reset();
  srv_run_mutex.lock();
  for (size_t i = 0; i + 160 <= caller.size(); i += 160) {
    audio_run_requests();
    call_port::next_rtp_batch();
    call_port::next_rtp_batch();
    receive(port, codec_ulaw, 0, caller, i);
    for (const std::string& d : far_rtp.drain()) {
      if (d.size() <= 12 || payload_type_of(d) != 0) continue;
      str lin = coder.decode(codec_ulaw, str(d.data() + 12, int(d.size() - 12)),
                             true);
      str got = far_ear.feed(lin);
      for (int k = 0; k < got.length(); ++k)
        if (got[k] != ' ' && got[k] != '?') heard += got[k];
    }
  }
  srv_run_mutex.unlock();
  EXPECT_EQ(heard, "999999999") << "the far end hears the whole prompt";
  EXPECT_EQ(posted_digits(), "5");
}

}  // namespace
}  // namespace media_test
