// The recording and file commands in the core, on real call ports.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "../support/temp_dir.h"
#include "bus/dispatch.h"
#include "bus/envelope.h"
#include "bus/queues.h"
#include "bus/recording_messages.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "media/handlers/bus_handlers.h"
#include "port_fixture.h"
#include "transport/response_repetition.h"

namespace {

using media_test::port_test;

void run_posted() {
  while (!srv_queue.empty()) {
    str text = srv_queue.front();
    srv_queue.pop_front();
    srv_soap_dispatch(text);
  }
  srv_queue_timeout.clear();
}

class RecordingCommands : public port_test {
 protected:
  void SetUp() override {
    port_test::SetUp();
    srv_queue.clear();
    media_test::log_capture_start(2);
  }
  void TearDown() override {
    srv_queue.clear();
    srv_queue_timeout.clear();
    // A recording leg's INVITE leaves re-sends behind: they must not outlive
    // the test's ports.
    transaction_layer_reset();
    port_test::TearDown();
  }
};

// A name that climbs out of its folder, or holds a NUL byte, is refused
// with a line; an empty name and an absolute one are not.
TEST_F(RecordingCommands, DeleteFileRefusesPathsThatLeaveTheirFolder) {
  struct {
    str name;
    bool refused;
  } cases[] = {{"recordings/../pbx.xml", true},
               {str("recordings/a\0.wav", 18), true},
               {"", false},
               {"/var/rec/msg1.wav", false},
               {"recordings/msg1.wav", false}};
  for (const auto& c : cases) {
    media_test::log_capture_start(2);
    send_delete_file(c.name);
    run_posted();
    // A NUL byte of the name is written as an escape in the log.
    std::string line =
        "Refusing file name " + media_test::text_of(log_escape(c.name, -1));
    EXPECT_EQ(media_test::log_count(line, 3), c.refused ? 1 : 0) << line;
  }
}

str intercom_tone() { return str("intercom"); }

// A leg with dialog addresses as its INVITE had them.
int dialog_leg(port_test& t, const char* key, bool incoming) {
  int p = call_port_find_key(str(key));
  call_port& port = call_ports[p];
  port.incoming = incoming;
  port.local_party = "\"Our Side\" <sip:102@pbx>;tag=ours";
  port.remote_party = "\"Far Side\" <sip:101@10.0.0.1>;tag=far";
  return p;
}

class RecordingLeg : public RecordingCommands {
 protected:
  void SetUp() override {
    RecordingCommands::SetUp();
    saved_hook = recording_alert_info;
    recording_alert_info = intercom_tone;
  }
  void TearDown() override {
    recording_alert_info = saved_hook;
    RecordingCommands::TearDown();
  }
  // The one port besides the listed ones.
  static int new_port(std::initializer_list<int> known) {
    for (int i = 0; i < call_port_count; ++i) {
      if (call_ports[i].is_free()) continue;
      bool old = false;
      for (int k : known) old = old || k == i;
      if (!old) return i;
    }
    return -1;
  }
  text_source saved_hook = nullptr;
};

// The recording leg: a fresh key, an INVITE to the URI with the auto-answer
// ring tone, From and To taken from the recorded leg's To and From, no
// trunk, plain RTP, listening to the recorded leg; it survives a stop and
// ends with the recorded leg.
TEST_F(RecordingLeg, SipAndSipsTargetsPlaceAListeningLeg) {
  struct {
    const char* target;
    bool incoming;
    const char* from_uri;  // of the recording leg
    const char* to_uri;
  } cases[] = {
      {"sip:rec@127.0.0.1:5999", true, "sip:102@pbx", "sip:101@10.0.0.1"},
      {"sips:rec@127.0.0.1:5999", false, "sip:101@10.0.0.1", "sip:102@pbx"},
  };
  for (const auto& c : cases) {
    int recorded = leg("recorded", "r");
    dialog_leg(*this, "recorded#r", c.incoming);
    send_set_recording(str("recorded#r"), str("tape"), str(c.target), true);
    run_posted();
    int n = new_port({recorded});
    ASSERT_GE(n, 0) << c.target;
    call_port& rec = call_ports[n];
    std::string key = media_test::text_of(rec.key);
    EXPECT_TRUE(std::regex_match(key, std::regex("[0-9a-f]{8}@pbx#[0-9]+")))
        << key;
    EXPECT_TRUE(rec.state_known);
    EXPECT_TRUE(rec.trunk.empty());
    EXPECT_FALSE(rec.secure_media);
    EXPECT_EQ(media_test::text_of(rec.alert_info), "intercom");
    EXPECT_TRUE(rec.media_started);
    EXPECT_EQ(media_test::text_of(rec.local_party.get_uri().to_string()),
              c.from_uri);
    EXPECT_EQ(media_test::text_of(rec.remote_party.get_uri().to_string()),
              c.to_uri);
    EXPECT_EQ(media_test::text_of(rec.local_party.tag()),
              media_test::text_of(call_key_tag(rec.key)));
    EXPECT_TRUE(rec.remote_party.tag().empty());
    const sip_packet& invite = rec.last_invite_sent;
    if (!invite.is_empty()) {  // once the leg's dialog state sends it
      EXPECT_EQ(media_test::text_of(invite.request_uri.to_string()), c.target);
      EXPECT_EQ(media_test::text_of(invite.call_id),
                media_test::text_of(call_key_callid(rec.key)));
    }
    EXPECT_EQ(call_ports[recorded].monitors, std::set<int>{n});
    EXPECT_TRUE(call_ports[recorded].recordings.empty());

    // A stop of the id does not end the SIP leg; the recorded leg's end does.
    send_set_recording(str("recorded#r"), str("tape"), str(""), true);
    run_posted();
    EXPECT_FALSE(call_ports[n].is_free());
    call_port_free(recorded);
    EXPECT_TRUE(call_ports[n].is_free());
  }
}

TEST_F(RecordingCommands, FileRecordingsByIdWithTheirFolders) {
  temp_dir dir;
  ASSERT_FALSE(dir.path.empty());
  int p = leg("rec", "1");
  std::string tape = dir / "a/b/tape.wav";
  std::string name = dir / "c/name.wav";
  send_set_recording(str("rec#1"), str("tape"), str(tape.c_str()), true);
  send_set_recording(str("rec#1"), str("recname"), str(name.c_str()), false);
  run_posted();
  struct stat st;
  ASSERT_EQ(stat((dir / "a/b").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((dir / "c").c_str(), &st), 0);
  call_port& port = call_ports[p];
  ASSERT_EQ(port.recordings.size(), 2u);
  EXPECT_EQ(media_test::text_of(port.recordings[str("tape")].file), tape);
  EXPECT_EQ(media_test::text_of(port.recordings[str("recname")].file), name);
  EXPECT_TRUE(port.recordings[str("tape")].compressed);
  EXPECT_FALSE(port.recordings[str("recname")].compressed);
  // Duration from the settings (max_rec_duration's default), 600 when the
  // message has none.
  EXPECT_EQ(port.recordings[str("tape")].max_seconds,
            get_setting(setting_max_rec_duration).to_int());
  std::string third = dir / "third.wav";
  srv_soap_dispatch(soap_envelope(
      str("<qmx:SetRecording><CallID>rec#1</CallID><ID>3</ID>"
          "<RecordCompress>TRUE</RecordCompress><RecordFile>") +
      str(third.c_str()) + str("</RecordFile></qmx:SetRecording>")));
  EXPECT_EQ(port.recordings[str("3")].max_seconds, 600);
  EXPECT_TRUE(port.recordings[str("3")].compressed);
  send_set_recording(str("rec#1"), str("3"), str(""), false);
  send_set_recording(str("rec#1"), str("recname"), str(""), false);
  run_posted();
  ASSERT_EQ(port.recordings.size(), 1u);
  EXPECT_EQ(port.recordings.count(str("tape")), 1u);
  // A path that climbs out is refused and changes nothing.
  send_set_recording(str("rec#1"), str("x"), str("recordings/../../x.wav"),
                     false);
  send_change_record_filename(str("rec#1"), str("tape"), str("../y.wav"));
  run_posted();
  EXPECT_EQ(port.recordings.size(), 1u);
  EXPECT_EQ(
      media_test::log_count("Refusing file name recordings/../../x.wav", 3), 1);
  EXPECT_EQ(media_test::log_count("Refusing file name ../y.wav", 3), 1);
}

// Fax detection is on only for exactly "true".
TEST_F(RecordingCommands, FaxDetectionCountsCase) {
  int p = leg("fax", "1");
  struct {
    const char* value;
    bool on;
  } cases[] = {{"true", true},
               {"TRUE", false},
               {"true", true},
               {"false", false},
               {"True", false}};
  for (const auto& c : cases) {
    srv_soap_dispatch(
        soap_envelope(str("<qmx:FaxDetection><CallID>fax#1</CallID><Fax>") +
                      str(c.value) + str("</Fax></qmx:FaxDetection>")));
    EXPECT_EQ(call_ports[p].fax_detection, c.on) << c.value;
  }
  send_fax_detection(str("fax#1"), true);
  run_posted();
  EXPECT_TRUE(call_ports[p].fax_detection);
}

}  // namespace
