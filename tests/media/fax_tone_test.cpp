// The fax calling tone (1100 Hz, 0.5 s on, 3 s off, from spandsp's CNG
// and from sox) in PCMU packets gives one "F" per burst while fax detection
// is on (FaxDetection "true" exactly), also on a leg that sends RFC 4733
// events; with fax detection off the tone is no key, whether in-band
// detection is on or not.
#include "bus/dialog_event_messages.h"
#include "bus/dispatch.h"
#include "bus/envelope.h"
#include "codec_signals.h"
#include "media/codecs/codec_registry.h"
#include "media/codecs/transcoder.h"
#include "rtp_fixture.h"

// clang-format off
extern "C" {
#include <spandsp/telephony.h>
#include <spandsp/logging.h>
#include <spandsp/super_tone_rx.h>
#include <spandsp/async.h>
#include <spandsp/fsk.h>
#include <spandsp/modem_connect_tones.h>
}
// clang-format on

namespace media_test {
namespace {

int posted_f() {
  int n = 0;
  for (const std::string& t : ctrl_texts())
    if (t.find("DialogDTMF") != std::string::npos &&
        t.find(">F<") != std::string::npos)
      ++n;
  return n;
}

// Three bursts of 1100 Hz at -13 dBFS, 0.5 s on and 3 s off, made by sox.
std::vector<int16_t> sox_cng() {
  static std::vector<int16_t> v;
  if (!v.empty()) return v;
  std::string raw = codec_signals::work_dir() + "/cng.raw";
  v = codec_signals::made_by(
      "sox -D -r 8000 -c 1 -n -r 8000 -c 1 -b 16 -e signed-integer -t raw " +
          raw + " synth 0.5 sine 1100 vol -13dB pad 0 3 repeat 2",
      raw);
  return v;
}

class fax_tone_test : public rtp_test {
 protected:
  void SetUp() override {
    rtp_test::SetUp();
    set_setting_raw(setting_dtmf_gain, str("512"));
    forget_detector_gains();
    a = media_leg("a", far_a);
    now = rtimestamp::now();
  }
  // 10 s of the calling tone from spandsp or sox, in 20-ms PCMU packets.
  void send_cng(bool from_sox) {
    std::vector<int16_t> v(size_t(10) * 8000);
    if (from_sox) {
      v = sox_cng();
      ASSERT_GE(v.size(), size_t(10) * 8000) << "sox is needed";
      v.resize(size_t(10) * 8000);
    } else {
      modem_connect_tones_tx_state_t* tx =
          modem_connect_tones_tx_init(nullptr, MODEM_CONNECT_TONES_FAX_CNG);
      modem_connect_tones_tx(tx, v.data(), int(v.size()));
      modem_connect_tones_tx_free(tx);
    }
    transcoder coder;
    for (size_t i = 0; i + 160 <= v.size(); i += 160) {
      rtp_fields f;
      f.sequence = seq++;
      f.timestamp = ts;
      ts += 160;
      str payload = coder.encode(codec_ulaw, str(v.data() + i, 320));
      now += rtimestamp::from_ms(20);
      call_ports[a].receive_rtp(
          to_str(rtp(f, std::string(payload.data(), payload.length()))),
          far_a.address(), now);
    }
  }
  far_end far_a;
  int a = -1;
  int seq = 1;
  uint32_t ts = 0;
  rtimestamp now;
};

TEST_F(fax_tone_test, OneFPerBurstWhileFaxDetectionIsOn) {
  struct row {
    const char* name;
    bool fax;
    bool inband;
    bool events;
    int expected;
    const char* bus_fax;  // FaxDetection's Fax, or nullptr
  } rows[] = {{"on", true, true, false, 3, nullptr},
              {"on with events", true, true, true, 3, nullptr},
              {"on alone", true, false, false, 3, nullptr},
              {"off, in-band on", false, true, false, 0, nullptr},
              {"off, in-band off", false, false, false, 0, nullptr},
              {"off, events", false, true, true, 0, nullptr},
              {"FaxDetection true", false, false, true, 3, "true"},
              {"FaxDetection TRUE", true, false, true, 0, "TRUE"}};
  for (bool from_sox : {false, true})
    for (const row& r : rows) {
      std::string name =
          std::string(r.name) + (from_sox ? " (sox)" : " (spandsp)");
      lock();
      call_port& p = call_ports[a];
      p.fax_detection = r.fax;
      p.inband_dtmf = r.inband;
      p.report_dtmf = true;
      p.event_payload_type = r.events ? 101 : -1;
      p.dtmf.reset();
      if (r.bus_fax)
        srv_soap_dispatch(soap_envelope(
            str((std::string("<qmx:FaxDetection><CallID>call#a</CallID><Fax>") +
                 r.bus_fax + "</Fax></qmx:FaxDetection>")
                    .c_str())));
      drop_ctrl_queue();
      send_cng(from_sox);  // bursts at 0, 3.5 and 7 s
      EXPECT_EQ(posted_f(), r.expected) << name;
      unlock();
    }
}

}  // namespace
}  // namespace media_test
