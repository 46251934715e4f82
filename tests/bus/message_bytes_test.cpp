// The bytes of the leg, timer, media path and recording messages, through
// the real builders and envelopes, as a table of golden texts.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "bus/dialog_event_messages.h"
#include "bus/dialog_timer_messages.h"
#include "bus/envelope.h"
#include "bus/media_path_messages.h"
#include "bus/outgoing_dialog_messages.h"
#include "bus/recording_messages.h"
#include "bus_fixture.h"
#include "config/setting_numbers.h"
#include "config/settings.h"

namespace {

using namespace bus_test;

// One row of a table: the label shown on failure, the call that posts the message, and the
// expected element without its envelope. Storing the call as a function delays it until check
// reaches the row, so the rows do not post on top of one another.
struct golden {
  const char* what;
  std::function<void()> build;
  const char* element;
};

// Fixture that turns a table of golden rows into comparisons of complete texts. It adds default
// settings to the tables of its base class, since some builders read settings while they write.
class MessageBytes : public BusTables {
 protected:
  void SetUp() override {
    BusTables::SetUp();
    // Runs after the base set-up, so each test starts from the default settings whatever ran
    // before it.
    settings_assign_defaults();
  }
  void TearDown() override {
    // RecordingDuration changes two settings; they go back to their defaults before the base class
    // is taken down.
    settings_assign_defaults();
    BusTables::TearDown();
  }
  // The one text the builder posted, to the core or to the application.
  static std::string posted(std::deque<str>& q, mutex& m) {
    // The queue is read and emptied under its mutex. Any count other than one gives the text
    // <count>, which equals no envelope, so the mistake surfaces as an ordinary mismatch in the
    // caller. The queue is cleared in that case too, so one bad row does not spoil the next.
    m.lock();
    std::string out = q.size() == 1 ? s(q.front()) : "<count>";
    q.clear();
    m.unlock();
    return out;
  }
  // The flag picks the queue and the matching envelope together: srv_queue with soap_envelope for
  // the core, ctrl_queue with soap_core_envelope for the application. The other queue is not
  // looked at.
  void check(const std::vector<golden>& cases, bool to_core) {
    for (const golden& g : cases) {
      g.build();
      std::string got = to_core ? posted(srv_queue, srv_queue_mutex)
                                : posted(ctrl_queue, ctrl_queue_mutex);
      str element(g.element);
      std::string want =
          s(to_core ? soap_envelope(element) : soap_core_envelope(element));
      // A failing row is reported by its label and the loop goes on, so one run shows all rows
      // that differ.
      EXPECT_EQ(got, want) << g.what;
    }
  }
};

TEST_F(MessageBytes, OutgoingDialogCommands) {
  check(
      {
          {"StartDialog with every child",
           [] {
             // The arguments do not follow the order of the children: the diversion text is passed
             // before the trunk but written after Password. Both closing flags are true here, so
             // this row would not notice them swapped.
             send_start_dialog(
                 "k1@pbx#42", "sip:102@127.0.0.1:5070", "\"A&B\" <sip:101@x>",
                 "<sip:102@x>;tag=t", "sip:proxy", "intercom", "<sip:id@x>",
                 true, "rfc3325", "<sip:div@x>", "3", "reg-callid", "o#1", true,
                 "user", "p<w>", "http://p/i.png", true, "pcmu 8", true, true);
           },
           "<qmx:StartDialog><CallID>k1@pbx#42</CallID>"
           "<AlertInfo>intercom</AlertInfo>"
           "<URI>sip:102@127.0.0.1:5070</URI>"
           "<From>&quot;A&amp;B&quot; &lt;sip:101@x&gt;</From>"
           "<To>&lt;sip:102@x&gt;;tag=t</To>"
           "<Identity>&lt;sip:id@x&gt;</Identity><CLIP>true</CLIP>"
           "<PrivacyStyle>rfc3325</PrivacyStyle>"
           "<OutboundProxy>sip:proxy</OutboundProxy><Trunk>3</Trunk>"
           "<Registration>reg-callid</Registration><OtherSide>o#1</OtherSide>"
           "<Secure>true</Secure><Username>user</Username>"
           "<Password>p&lt;w&gt;</Password>"
           "<Diversion>&lt;sip:div@x&gt;</Diversion>"
           "<Picture>http://p/i.png</Picture>"
           "<AcceptRedirect>true</AcceptRedirect>"
           "<AnalyseDTMF>true</AnalyseDTMF><Codec>pcmu 8</Codec>"
           "<CodecLock>true</CodecLock></qmx:StartDialog>"},
          {"StartDialog with no optional child",
           [] {
             // Leaving an option out takes its child away, and false does the same for CLIP,
             // Secure and AcceptRedirect. AlertInfo, OutboundProxy, AnalyseDTMF and CodecLock
             // stay, empty or false, so the full form keeps a fixed core of children.
             send_start_dialog("k#1", "sip:u@h", "<sip:a@h>", "<sip:b@h>", "",
                               "", "", false, "", "", "", "", "", false, "", "",
                               "", false, "", false, false);
           },
           "<qmx:StartDialog><CallID>k#1</CallID><AlertInfo></AlertInfo>"
           "<URI>sip:u@h</URI><From>&lt;sip:a@h&gt;</From>"
           "<To>&lt;sip:b@h&gt;</To><OutboundProxy></OutboundProxy>"
           "<AnalyseDTMF>false</AnalyseDTMF><CodecLock>false</CodecLock>"
           "</qmx:StartDialog>"},
          {"StartDialog, short form",
           [] { send_start_media("m#7", "ip:[ff05::1]:6000:8"); },
           "<qmx:StartDialog><CallID>m#7</CallID>"
           "<MediaDestination>ip:[ff05::1]:6000:8</MediaDestination>"
           "</qmx:StartDialog>"},
          {"SetCodecs without Codec", [] { send_set_codecs("k#1", "", false); },
           "<qmx:SetCodecs><CallID>k#1</CallID><CodecLock>false</CodecLock>"
           "</qmx:SetCodecs>"},
          {"SetCodecs", [] { send_set_codecs("k#1", "g722 0", true); },
           "<qmx:SetCodecs><CallID>k#1</CallID><Codec>g722 0</Codec>"
           "<CodecLock>true</CodecLock></qmx:SetCodecs>"},
          {"SetDialogCID",
           [] { send_set_dialog_cid("k#1", "<sip:1@h>", "<sip:2@h>", false); },
           "<qmx:SetDialogCID><CallID>k#1</CallID><From>&lt;sip:1@h&gt;</From>"
           "<To>&lt;sip:2@h&gt;</To><Only>false</Only></qmx:SetDialogCID>"},
      },
      true);
}

TEST_F(MessageBytes, TimerAndMediaPathCommands) {
  // In SetDialogTimeout the delay is the second argument but the last child. An empty delay drops
  // Expires, which is the cancel form, and "-5<x>" is written as -5 because the text passes
  // through a number. ConnectCalls writes CallID twice, even for an empty id, so the position
  // tells the two calls apart.
  check(
      {
          {"SetDialogTimeout, cancel",
           [] { send_set_dialog_timeout("k#1", "", "a<b", ""); },
           "<qmx:SetDialogTimeout><CallID>k#1</CallID><Arg1>a&lt;b</Arg1>"
           "<Arg2></Arg2></qmx:SetDialogTimeout>"},
          {"SetDialogTimeout, arm",
           [] { send_set_dialog_timeout("k#1", "5000", "press", "#"); },
           "<qmx:SetDialogTimeout><CallID>k#1</CallID><Arg1>press</Arg1>"
           "<Arg2>#</Arg2><Expires>5000</Expires></qmx:SetDialogTimeout>"},
          {"SetDialogTimeout, a delay text is written as its number",
           [] { send_set_dialog_timeout("k#1", "-5<x>", "t", ""); },
           "<qmx:SetDialogTimeout><CallID>k#1</CallID><Arg1>t</Arg1>"
           "<Arg2></Arg2><Expires>-5</Expires></qmx:SetDialogTimeout>"},
          {"ClearDialogTimeout", [] { send_clear_dialog_timeout("k&#1"); },
           "<qmx:ClearDialogTimeout><CallID>k&amp;#1</CallID>"
           "</qmx:ClearDialogTimeout>"},
          {"ConnectCalls", [] { send_connect_calls("", "b#2"); },
           "<qmx:ConnectCalls><CallID></CallID><CallID>b#2</CallID>"
           "</qmx:ConnectCalls>"},
          {"ChangeRTPDest with an empty Add",
           [] { send_change_rtp_dest("a#1", ""); },
           "<qmx:ChangeRTPDest><CallID>a#1</CallID><Add></Add>"
           "</qmx:ChangeRTPDest>"},
          {"PlayConferenceAnnoucement",
           [] {
             // The call id m#1 does not appear in the message. The name list gets the same
             // treatment as a play file: $m is expanded and the double space becomes one.
             send_play_conference_announcement("m#1", "12",
                                               "$m/dingdong.wav  r&1.wav");
           },
           "<qmx:PlayConferenceAnnoucement><Conference>12</Conference>"
           "<Name>audio_moh/dingdong.wav r&amp;1.wav</Name>"
           "</qmx:PlayConferenceAnnoucement>"},
          {"SetListener without Add and Sub",
           [] { send_set_listener("a#1", "", ""); },
           "<qmx:SetListener><CallID>a#1</CallID></qmx:SetListener>"},
          {"SetListener",
           [] {
             // This first send is not compared. Its text has to be removed before the second send,
             // because posted accepts exactly one text in the queue.
             send_set_listener("a#1", "l#2", "");
             srv_queue.clear();
             send_set_listener("a#1", "", "l#2");
           },
           "<qmx:SetListener><CallID>a#1</CallID><Sub>l#2</Sub>"
           "</qmx:SetListener>"},
      },
      true);
}

TEST_F(MessageBytes, RecordingCommands) {
  // An empty record file is the stop form: RecordFile stays as an empty child and Duration is left
  // out. The compress flag is the last argument but is written before the file. DeleteFile carries
  // no call id at all.
  check(
      {
          {"SetRecording stop has no Duration",
           [] { send_set_recording("a#1", "tape", "", true); },
           "<qmx:SetRecording><CallID>a#1</CallID><ID>tape</ID>"
           "<RecordCompress>true</RecordCompress><RecordFile></RecordFile>"
           "</qmx:SetRecording>"},
          {"ChangeRecordFilename",
           [] { send_change_record_filename("a#1", "tape", "r/x&y.wav"); },
           "<qmx:ChangeRecordFilename><CallID>a#1</CallID><ID>tape</ID>"
           "<RecordFile>r/x&amp;y.wav</RecordFile></qmx:ChangeRecordFilename>"},
          {"FaxDetection", [] { send_fax_detection("a#1", true); },
           "<qmx:FaxDetection><CallID>a#1</CallID><Fax>true</Fax>"
           "</qmx:FaxDetection>"},
          {"DeleteFile", [] { send_delete_file("recordings/n.wav"); },
           "<qmx:DeleteFile><Name>recordings/n.wav</Name></qmx:DeleteFile>"},
      },
      true);
}

// Duration comes from max_rec_duration, else max_call_duration; "0" and
// empty give 0.
TEST_F(MessageBytes, RecordingDuration) {
  // Falling back depends on the recording limit being empty, not on its value. So "0" gives 0 and
  // does not fall through to 7200, and "x" counts as filled in and gives 0 rather than 50.
  struct {
    const char* rec;
    const char* call;
    const char* duration;
  } cases[] = {{"120", "7200", "120"}, {"", "7200", "7200"}, {"0", "7200", "0"},
               {"", "", "0"},          {"", "0", "0"},       {"x", "50", "0"}};
  for (const auto& c : cases) {
    // Both settings are written for each row, empty ones included, so that no value from the row
    // before remains.
    set_setting(setting_max_rec_duration, c.rec, false);
    set_setting(setting_max_call_duration, c.call, false);
    send_set_recording("a#1", "record", "recordings/m1.wav", false);
    std::string got = posted(srv_queue, srv_queue_mutex);
    // The expected piece runs from RecordFile to the closing tag of the message, which also proves
    // that Duration comes directly after the file and is the last child.
    std::string want = std::string(
                           "<RecordFile>recordings/m1.wav</RecordFile>"
                           "<Duration>") +
                       c.duration + "</Duration></qmx:SetRecording>";
    EXPECT_NE(got.find(want), std::string::npos)
        << c.rec << "/" << c.call << ": " << got;
  }
}

TEST_F(MessageBytes, CoreReports) {
  // These go to the application, where the id child is spelled Call-ID, with a hyphen, unlike
  // CallID in the commands to the core. The element names, DialogTimoutReport among them, are part
  // of the bytes and have to match as spelled. Empty texts such as Method, ReferredBy and Arg2
  // keep their children. In the TAPI row the line ends go through as raw CR LF, while the angle
  // brackets and the ampersand are escaped.
  check(
      {
          {"DialogHangup with an empty Method",
           [] { soap_dialog_hangup("a#1", ""); },
           "<qmx:DialogHangup><Call-ID>a#1</Call-ID><Method></Method>"
           "</qmx:DialogHangup>"},
          {"DialogHangup", [] { soap_dialog_hangup("a#1", "BYE"); },
           "<qmx:DialogHangup><Call-ID>a#1</Call-ID><Method>BYE</Method>"
           "</qmx:DialogHangup>"},
          {"DialogEND", [] { soap_dialog_end("a<b>#1"); },
           "<qmx:DialogEND><Call-ID>a&lt;b&gt;#1</Call-ID></qmx:DialogEND>"},
          {"DialogEOF", [] { soap_dialog_eof("a#1", "x.wav y&z.wav"); },
           "<qmx:DialogEOF><Call-ID>a#1</Call-ID>"
           "<File>x.wav y&amp;z.wav</File></qmx:DialogEOF>"},
          {"JitterReport", [] { soap_jitter_report("a#1", "1/2/3 4"); },
           "<qmx:JitterReport><Call-ID>a#1</Call-ID><Report>1/2/3 4</Report>"
           "</qmx:JitterReport>"},
          {"DialogDTMF", [] { soap_dialog_dtmf("a#1", "#"); },
           "<qmx:DialogDTMF><Call-ID>a#1</Call-ID><DTMF>#</DTMF>"
           "</qmx:DialogDTMF>"},
          {"DialogHold", [] { soap_dialog_hold("a#1", "sendonly"); },
           "<qmx:DialogHold><Call-ID>a#1</Call-ID><State>sendonly</State>"
           "</qmx:DialogHold>"},
          {"DialogRec", [] { soap_dialog_rec("a#1", "on"); },
           "<qmx:DialogRec><Call-ID>a#1</Call-ID><State>on</State>"
           "</qmx:DialogRec>"},
          {"CMC", [] { soap_cmc("a#1", "4'2"); },
           "<qmx:CMC><Call-ID>a#1</Call-ID><Cmc>4&apos;2</Cmc></qmx:CMC>"},
          {"DialogRefer with an empty ReferredBy",
           [] { soap_dialog_refer("a#1", "<sip:200@h?Replaces=x>", ""); },
           "<qmx:DialogRefer><Call-ID>a#1</Call-ID>"
           "<ReferTo>&lt;sip:200@h?Replaces=x&gt;</ReferTo>"
           "<ReferredBy></ReferredBy></qmx:DialogRefer>"},
          {"TAPI",
           [] { soap_tapi("c1", "Action: MakeCall\r\nNumber: <1&2>\r\n"); },
           "<qmx:TAPI><Call-ID>c1</Call-ID>"
           "<State>Action: MakeCall\r\nNumber: &lt;1&amp;2&gt;\r\n</State>"
           "</qmx:TAPI>"},
          {"DialogTimoutReport",
           [] { soap_dialog_timeout_report("a#1", "n<&", ""); },
           "<qmx:DialogTimoutReport><Call-ID>a#1</Call-ID>"
           "<Arg1>n&lt;&amp;</Arg1><Arg2></Arg2></qmx:DialogTimoutReport>"},
          {"FileWritten", [] { soap_file_written("recordings/msg1.wav"); },
           "<qmx:FileWritten><File>recordings/msg1.wav</File>"
           "</qmx:FileWritten>"},
      },
      false);
}

}  // namespace
