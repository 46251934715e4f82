// Every builder of the bus, read back through its message's description:
// each value given to the builder comes back from the child the
// description names, escaped texts decoded, optional children absent when
// left out. Also the golden texts of the registration, password and
// e-mail messages, and the writer's and reader's own rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus/call_state_messages.h"
#include "bus/dialog_event_messages.h"
#include "bus/dialog_policy_messages.h"
#include "bus/dialog_timer_messages.h"
#include "bus/envelope.h"
#include "bus/media_path_messages.h"
#include "bus/message_reader.h"
#include "bus/messages/dialog_events.h"
#include "bus/messages/dialog_timers.h"
#include "bus/messages/incoming_call.h"
#include "bus/messages/media_path.h"
#include "bus/messages/outgoing_dialog.h"
#include "bus/messages/playback.h"
#include "bus/messages/recording.h"
#include "bus/messages/registration.h"
#include "bus/messages/system.h"
#include "bus/outgoing_dialog_messages.h"
#include "bus/password_messages.h"
#include "bus/playback_messages.h"
#include "bus/recording_messages.h"
#include "bus/registration_messages.h"
#include "bus/system_messages.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/xml.h"
#include "round_trip.h"

namespace {

using namespace bus_test;

// A text with every character that XML escapes.
const char marked[] = "a<b>&'\"c";

// Fixture for reading messages back. The inherited check takes rows made of a label, the builder
// call, a flag that is true for messages to the core, the expected message name, a function that
// turns the content into fields, and the fields expected from it. The settings are put to their
// defaults around each test, because some builders take values from them.
class Descriptions : public RoundTrips {
 protected:
  void SetUp() override {
    RoundTrips::SetUp();
    // Comes after the base set-up and before the test body, so a setting written in a test, such
    // as the recording limit below, starts from a known state.
    settings_assign_defaults();
  }
  void TearDown() override {
    // Undoes the settings a test has written before the base class is taken down.
    settings_assign_defaults();
    RoundTrips::TearDown();
  }
};

TEST_F(Descriptions, CommandsOfTheApplication) {
  // Has to be in place before check runs the builders: the SetRecording row passes no duration,
  // and its expected Duration of 90 comes from this setting.
  set_setting(setting_max_rec_duration, "90", false);
  // A child that is missing from the message is missing from the expected list, while an empty one
  // is listed with an empty text; that is how the rows tell the two apart. The values of a
  // repeated child are joined with a bar, so ConnectCalls expects a#1, a bar and then the marked
  // text under a single CallID. Names starting with file: or $m come back expanded, since the
  // builder rewrites them before they are written.
  check({
      {"SetDialogState",
       [] {
         // The loop and alert flags differ, so swapping them would be noticed. The file list holds
         // no $ name and therefore comes back as it was given.
         send_set_dialog_state(marked, "x.wav y.wav", true, false, marked, true,
                               183, marked, marked);
       },
       true,
       set_dialog_state_message::name,
       read_fields<set_dialog_state_message>,
       {{"CallID", marked},
        {"PlayFile", "x.wav y.wav"},
        {"PlayLoop", "true"},
        {"PlayAlert", "false"},
        {"ConfDest", marked},
        {"AnalyseDTMF", "true"},
        {"StateCode", "183"},
        {"StateReason", marked},
        {"Picture", marked}}},
      {"SetDialogPolicy, found",
       [] {
         // Found comes first among the arguments, although CallID is the first child. The empty
         // last argument reappears as an empty ChallengeRefresh.
         send_set_dialog_policy(true, true, marked, "10.0.0.0/8", marked,
                                marked, marked, "");
       },
       true,
       set_dialog_policy_message::name,
       read_fields<set_dialog_policy_message>,
       {{"CallID", marked},
        {"Found", "true"},
        {"Trusted", "10.0.0.0/8"},
        {"Realm", marked},
        {"Username", marked},
        {"Password", marked},
        {"ChallengeRefresh", ""},
        {"Trunk", "true"}}},
      {"SetDialogPolicy, not found",
       [] {
         // Realm, user name and the rest are passed in on purpose: the expected list has two
         // fields, so any of the others turning up would fail the row.
         send_set_dialog_policy(false, true, "c#1", "x", "y", "z", "w", "");
       },
       true,
       set_dialog_policy_message::name,
       read_fields<set_dialog_policy_message>,
       {{"CallID", "c#1"}, {"Found", "false"}}},
      {"SetDialogCredentials",
       [] { send_set_dialog_credentials(marked, marked, ""); },
       true,
       set_dialog_credentials_message::name,
       read_fields<set_dialog_credentials_message>,
       {{"CallID", marked}, {"Username", marked}, {"Password", ""}}},
      {"StartDialog, full form",
       [] {
         // The closing flags are the codec lock, then the tone analysis, the reverse of their
         // order in the message. They have different values here, true and false, so an exchange
         // shows up as a wrong AnalyseDTMF or CodecLock.
         send_start_dialog("k#1", "sip:u@h", marked, "<sip:b@h>", "sip:p",
                           "intercom", marked, true, "rfc3325", marked, "3",
                           "reg", "o#1", true, marked, marked, marked, true,
                           "pcmu", true, false);
       },
       true,
       start_dialog_message::name,
       read_fields<start_dialog_message>,
       {{"CallID", "k#1"},          {"AlertInfo", "intercom"},
        {"URI", "sip:u@h"},         {"From", marked},
        {"To", "<sip:b@h>"},        {"Identity", marked},
        {"CLIP", "true"},           {"PrivacyStyle", "rfc3325"},
        {"OutboundProxy", "sip:p"}, {"Trunk", "3"},
        {"Registration", "reg"},    {"OtherSide", "o#1"},
        {"Secure", "true"},         {"Username", marked},
        {"Password", marked},       {"Diversion", marked},
        {"Picture", marked},        {"AcceptRedirect", "true"},
        {"AnalyseDTMF", "false"},   {"Codec", "pcmu"},
        {"CodecLock", "true"}}},
      {"StartDialog, full form without options",
       [] {
         // The two closing flags are the other way round from the row above, which together with
         // it covers both values of each. The flags passed as false for CLIP, Secure and
         // AcceptRedirect leave no field, whereas CodecLock is read back as false.
         send_start_dialog("k#1", "sip:u@h", "f", "t", "", "", "", false, "",
                           "", "", "", "", false, "", "", "", false, "", false,
                           true);
       },
       true,
       start_dialog_message::name,
       read_fields<start_dialog_message>,
       {{"CallID", "k#1"},
        {"AlertInfo", ""},
        {"URI", "sip:u@h"},
        {"From", "f"},
        {"To", "t"},
        {"OutboundProxy", ""},
        {"AnalyseDTMF", "true"},
        {"CodecLock", "false"}}},
      {"StartDialog, short form",
       [] { send_start_media(marked, "ip:[ff05::1]:6000:8"); },
       true,
       start_dialog_message::name,
       read_fields<start_dialog_message>,
       {{"CallID", marked}, {"MediaDestination", "ip:[ff05::1]:6000:8"}}},
      {"SetCodecs",
       [] { send_set_codecs(marked, "g722 0", true); },
       true,
       set_codecs_message::name,
       read_fields<set_codecs_message>,
       {{"CallID", marked}, {"Codec", "g722 0"}, {"CodecLock", "true"}}},
      {"SetDialogCID",
       [] { send_set_dialog_cid("k#1", marked, marked, true); },
       true,
       set_dialog_cid_message::name,
       read_fields<set_dialog_cid_message>,
       {{"CallID", "k#1"}, {"From", marked}, {"To", marked}, {"Only", "true"}}},
      {"SetDialogTimeout",
       [] { send_set_dialog_timeout("k#1", "250", marked, marked); },
       true,
       set_dialog_timeout_message::name,
       read_fields<set_dialog_timeout_message>,
       {{"CallID", "k#1"},
        {"Arg1", marked},
        {"Arg2", marked},
        {"Expires", "250"}}},
      {"ClearDialogTimeout",
       [] { send_clear_dialog_timeout(marked); },
       true,
       clear_dialog_timeout_message::name,
       read_fields<clear_dialog_timeout_message>,
       {{"CallID", marked}}},
      {"ConnectCalls",
       [] { send_connect_calls("a#1", marked); },
       true,
       connect_calls_message::name,
       read_fields<connect_calls_message>,
       {{"CallID", std::string("a#1|") + marked}}},
      {"ChangeRTPDest",
       [] { send_change_rtp_dest("a#1", marked); },
       true,
       change_rtp_dest_message::name,
       read_fields<change_rtp_dest_message>,
       {{"CallID", "a#1"}, {"Add", marked}}},
      {"SetListener",
       [] { send_set_listener("a#1", marked, "l#2"); },
       true,
       set_listener_message::name,
       read_fields<set_listener_message>,
       {{"CallID", "a#1"}, {"Add", marked}, {"Sub", "l#2"}}},
      {"PlayConferenceAnnoucement",
       [] { send_play_conference_announcement("m#1", marked, "$m/d.wav"); },
       true,
       play_conference_announcement_message::name,
       read_fields<play_conference_announcement_message>,
       {{"Conference", marked}, {"Name", "audio_moh/d.wav"}}},
      {"SetPlayfile",
       [] { send_set_playfile(marked, "a&b.wav", true, "-2"); },
       true,
       set_playfile_message::name,
       read_fields<set_playfile_message>,
       {{"CallID", marked},
        {"PlayLoop", "true"},
        {"PlayFile", "a&b.wav"},
        {"Speed", "-2"}}},
      {"SetPlaybackSpeed",
       [] { send_set_playback_speed(marked, 0); },
       true,
       set_playback_speed_message::name,
       read_fields<set_playback_speed_message>,
       {{"CallID", marked}, {"Speed", "0"}}},
      {"SetMohFile",
       [] { send_set_moh_file(marked, "file:h&m.wav", 3, -7); },
       true,
       set_moh_file_message::name,
       read_fields<set_moh_file_message>,
       {{"CallID", marked},
        {"MOHFile", "audio_moh/h&m.wav"},
        {"MOHDestination", "3"},
        {"MOHDelta", "-7"}}},
      {"SetRecording",
       [] { send_set_recording(marked, marked, "r/a&b.wav", true); },
       true,
       set_recording_message::name,
       read_fields<set_recording_message>,
       {{"CallID", marked},
        {"ID", marked},
        {"RecordCompress", "true"},
        {"RecordFile", "r/a&b.wav"},
        {"Duration", "90"}}},
      {"ChangeRecordFilename",
       [] { send_change_record_filename("a#1", marked, marked); },
       true,
       change_record_filename_message::name,
       read_fields<change_record_filename_message>,
       {{"CallID", "a#1"}, {"ID", marked}, {"RecordFile", marked}}},
      {"FaxDetection",
       [] { send_fax_detection(marked, false); },
       true,
       fax_detection_message::name,
       read_fields<fax_detection_message>,
       {{"CallID", marked}, {"Fax", "false"}}},
      {"DeleteFile",
       [] { send_delete_file(marked); },
       true,
       delete_file_message::name,
       read_fields<delete_file_message>,
       {{"Name", marked}}},
      {"SetPassword",
       [] { send_set_password(marked, marked); },
       true,
       set_password_message::name,
       read_fields<set_password_message>,
       {{"ID", marked}, {"Password", marked}}},
      {"Reset",
       [] { send_reset(); },
       true,
       reset_message::name,
       [](const str& content) {
         // Reset has no children to name, so this row returns the raw content under a key of its
         // own. Expecting an empty text there proves that nothing at all stands between the tags.
         return fields{{"content", s(content)}};
       },
       {{"content", ""}}},
  });
}

TEST_F(Descriptions, ReportsOfTheCore) {
  // The flag is false in all of these rows, because the builders post to the application. Most
  // texts use the marked value, which comes back intact only if the builder escapes it and the
  // reader decodes it exactly once.
  check({
      {"GetDialogPolicy",
       [] {
         // The transport is a plain address here because this builder writes it without escaping;
         // a marked text would break the message. GetRegisterPolicy and RegisterRequest below take
         // the marked text for their Transport and return it whole.
         soap_get_dialog_policy(marked, "udp:1.2.3.4:5060", marked, marked,
                                "4");
       },
       false,
       get_dialog_policy_message::name,
       read_fields<get_dialog_policy_message>,
       {{"Call-ID", marked},
        {"From", marked},
        {"To", marked},
        {"Transport", "udp:1.2.3.4:5060"},
        {"Trunk", "4"}}},
      {"GetDialogState",
       [] {
         // The twelfth argument adds TrunkByDomain. The Codec of -1 has to survive as a negative
         // number, since it is written and not treated as left out.
         soap_get_dialog_state(marked, marked, marked, marked, marked, marked,
                               -1, marked, marked, true, "tls:[::1]:5061",
                               true);
       },
       false,
       get_dialog_state_message::name,
       read_fields<get_dialog_state_message>,
       {{"Call-ID", marked},
        {"From", marked},
        {"To", marked},
        {"URI", marked},
        {"Transport", "tls:[::1]:5061"},
        {"Codec", "-1"},
        {"Trunk", marked},
        {"Replaces", marked},
        {"Identity", marked},
        {"Id", marked},
        {"Privacy", "true"},
        {"TrunkByDomain", "true"}}},
      {"GetDialogState without options",
       [] {
         // The call ends after eleven arguments, so the last parameter takes its default, and
         // TrunkByDomain is absent. The other options are empty or false and disappear as well,
         // leaving the six children that are written in every case.
         soap_get_dialog_state("k#2", "f", "t", "u", "", "", 8, "", "", false,
                               "udp:h:1");
       },
       false,
       get_dialog_state_message::name,
       read_fields<get_dialog_state_message>,
       {{"Call-ID", "k#2"},
        {"From", "f"},
        {"To", "t"},
        {"URI", "u"},
        {"Transport", "udp:h:1"},
        {"Codec", "8"}}},
      {"DialogResponse",
       [] {
         // The largest unsigned 32-bit CSeq has to come back with all its digits, which a signed
         // conversion on the way would turn into -1.
         soap_dialog_response(marked, 302, marked, 4294967295u, "INVITE",
                              "sendonly", marked, true);
       },
       false,
       dialog_response_message::name,
       read_fields<dialog_response_message>,
       {{"Call-ID", marked},
        {"CSeq", "4294967295"},
        {"Code", "302"},
        {"Method", "INVITE"},
        {"State", "sendonly"},
        {"Redirect", marked},
        {"Explanation", marked},
        {"HasSdp", "true"}}},
      {"DialogHangup",
       [] { soap_dialog_hangup(marked, "CANCEL"); },
       false,
       dialog_hangup_message::name,
       read_fields<dialog_hangup_message>,
       {{"Call-ID", marked}, {"Method", "CANCEL"}}},
      {"DialogEND",
       [] { soap_dialog_end(marked); },
       false,
       dialog_end_message::name,
       read_fields<dialog_end_message>,
       {{"Call-ID", marked}}},
      {"DialogEOF",
       [] { soap_dialog_eof("a#1", marked); },
       false,
       dialog_eof_message::name,
       read_fields<dialog_eof_message>,
       {{"Call-ID", "a#1"}, {"File", marked}}},
      {"JitterReport",
       [] { soap_jitter_report("a#1", marked); },
       false,
       jitter_report_message::name,
       read_fields<jitter_report_message>,
       {{"Call-ID", "a#1"}, {"Report", marked}}},
      {"DialogDTMF",
       [] { soap_dialog_dtmf(marked, "*"); },
       false,
       dialog_dtmf_message::name,
       read_fields<dialog_dtmf_message>,
       {{"Call-ID", marked}, {"DTMF", "*"}}},
      {"DialogHold",
       [] { soap_dialog_hold(marked, "inactive"); },
       false,
       dialog_hold_message::name,
       read_fields<dialog_hold_message>,
       {{"Call-ID", marked}, {"State", "inactive"}}},
      {"DialogRec",
       [] { soap_dialog_rec("a#1", marked); },
       false,
       dialog_rec_message::name,
       read_fields<dialog_rec_message>,
       {{"Call-ID", "a#1"}, {"State", marked}}},
      {"CMC",
       [] { soap_cmc("a#1", marked); },
       false,
       cmc_message::name,
       read_fields<cmc_message>,
       {{"Call-ID", "a#1"}, {"Cmc", marked}}},
      {"DialogRefer",
       [] { soap_dialog_refer(marked, marked, ""); },
       false,
       dialog_refer_message::name,
       read_fields<dialog_refer_message>,
       {{"Call-ID", marked}, {"ReferTo", marked}, {"ReferredBy", ""}}},
      {"TAPI",
       [] { soap_tapi("c1", marked); },
       false,
       tapi_message::name,
       read_fields<tapi_message>,
       {{"Call-ID", "c1"}, {"State", marked}}},
      {"DialogTimoutReport",
       [] { soap_dialog_timeout_report(marked, marked, "x"); },
       false,
       dialog_timeout_report_message::name,
       read_fields<dialog_timeout_report_message>,
       {{"Call-ID", marked}, {"Arg1", marked}, {"Arg2", "x"}}},
      {"FileWritten",
       [] { soap_file_written(marked); },
       false,
       file_written_message::name,
       read_fields<file_written_message>,
       {{"File", marked}}},
      {"GetRegisterPolicy",
       [] { soap_get_register_policy(marked, marked, marked, marked); },
       false,
       get_register_policy_message::name,
       read_fields<get_register_policy_message>,
       {{"Call-ID", marked},
        {"From", marked},
        {"To", marked},
        {"Transport", marked}}},
      {"RegisterRequest",
       [] {
         // The expiry is given as a text but written as a number: the leading space and the
         // trailing x of " 3600x" are dropped, which leaves 3600. The event is the eighth argument
         // and yet the second child.
         soap_register_request(marked, marked, marked, marked, 7, " 3600x",
                               marked, marked, marked, marked, marked, marked,
                               marked, marked);
       },
       false,
       register_request_message::name,
       read_fields<register_request_message>,
       {{"Transport", marked},
        {"Event", marked},
        {"From", marked},
        {"To", marked},
        {"Call-ID", marked},
        {"Parameters", marked},
        {"CSeq", "7"},
        {"Expires", "3600"},
        {"Contact", marked},
        {"Instance", marked},
        {"WWW", marked},
        {"UserAgent", marked},
        {"Supported", marked},
        {"ProxyRequire", marked}}},
      {"RegisterRequest without options",
       [] {
         // An empty expiry is written as 0 and an empty event as an empty child. Parameters,
         // Instance, WWW, UserAgent, Supported and ProxyRequire are left out when empty. A
         // receiver can thus count on Event and Expires, but has to test for the other six.
         soap_register_request("udp:h:1", "f", "t", "c", 1, "", "<sip:c>", "",
                               "", "", "", "", "", "");
       },
       false,
       register_request_message::name,
       read_fields<register_request_message>,
       {{"Transport", "udp:h:1"},
        {"Event", ""},
        {"From", "f"},
        {"To", "t"},
        {"Call-ID", "c"},
        {"CSeq", "1"},
        {"Expires", "0"},
        {"Contact", "<sip:c>"}}},
      {"RRU",
       [] { soap_rru(marked, 12, "60"); },
       false,
       rru_message::name,
       read_fields<rru_message>,
       {{"Call-ID", marked}, {"CSeq", "12"}, {"Expires", "60"}}},
      {"RegisterExpires",
       [] { soap_register_expires(marked); },
       false,
       register_expires_message::name,
       read_fields<register_expires_message>,
       {{"Call-ID", marked}}},
      {"AdminEmail",
       [] { soap_admin_email("email_cpu", marked, marked); },
       false,
       admin_email_message::name,
       read_fields<admin_email_message>,
       {{"Type", "email_cpu"}, {"Subject", marked}, {"env:Body", marked}}},
      {"AdminEmail without text",
       [] { soap_admin_email("t", "s", ""); },
       false,
       admin_email_message::name,
       read_fields<admin_email_message>,
       {{"Type", "t"}, {"Subject", "s"}}},
  });
}

// The core's registration builders, SetPassword and AdminEmail, byte for
// byte (the other builders have golden texts of their own).
TEST_F(Descriptions, GoldenTextsOfTheCoreRegistrationAndMail) {
  // Round trips would miss a change of child order or a different but equally valid way of
  // escaping. These rows pin the exact bytes instead, with the direction stored per row because
  // both kinds of message are mixed here.
  struct {
    const char* what;
    std::function<void()> build;
    // Selects the queue that is read and the envelope that is expected; the two have to agree, as
    // each direction has its own envelope.
    bool to_core;
    const char* element;
  } cases[] = {
      {"GetRegisterPolicy",
       [] { soap_get_register_policy("c&1", "udp:h:1", "<sip:a@h>", "b"); },
       false,
       "<qmx:GetRegisterPolicy><Call-ID>c&amp;1</Call-ID>"
       "<From>&lt;sip:a@h&gt;</From><To>b</To><Transport>udp:h:1</Transport>"
       "</qmx:GetRegisterPolicy>"},
      {"RegisterRequest",
       [] {
         // RegisterRequest keeps 4294967295 unsigned, while the RRU row below expects -1 for the
         // same CSeq. The value is 2 to the power of 32 minus 1, whose bits read as a signed
         // number are -1. Code that compares the two messages must allow for this difference.
         soap_register_request("udp:h:1", "f", "t", "c", 4294967295u, "60",
                               "<sip:c>", "reg", "", "<urn:x>", "", "UA'1", "",
                               "");
       },
       false,
       "<qmx:RegisterRequest><Transport>udp:h:1</Transport><Event>reg</Event>"
       "<From>f</From><To>t</To><Call-ID>c</Call-ID>"
       "<CSeq>4294967295</CSeq><Expires>60</Expires>"
       "<Contact>&lt;sip:c&gt;</Contact><Instance>&lt;urn:x&gt;</Instance>"
       "<UserAgent>UA&apos;1</UserAgent></qmx:RegisterRequest>"},
      {"RRU writes its CSeq signed", [] { soap_rru("c", 4294967295u, "x"); },
       false,
       "<qmx:RRU><Call-ID>c</Call-ID><CSeq>-1</CSeq><Expires>0</Expires>"
       "</qmx:RRU>"},
      {"RegisterExpires", [] { soap_register_expires("c<"); }, false,
       "<qmx:RegisterExpires><Call-ID>c&lt;</Call-ID></qmx:RegisterExpires>"},
      {"SetPassword", [] { send_set_password("id", "p&w"); }, true,
       "<qmx:SetPassword><ID>id</ID><Password>p&amp;w</Password>"
       "</qmx:SetPassword>"},
      {"AdminEmail",
       [] { soap_admin_email("email_cpu", "CPU <90%>", "load\r\n&more"); },
       false,
       "<qmx:AdminEmail><Type>email_cpu</Type><Subject>CPU &lt;90%&gt;"
       "</Subject><env:Body>load\r\n&amp;more</env:Body></qmx:AdminEmail>"},
      {"AdminEmail without text", [] { soap_admin_email("t", "s", ""); }, false,
       "<qmx:AdminEmail><Type>t</Type><Subject>s</Subject></qmx:AdminEmail>"},
      {"Reset", [] { send_reset(); }, true, "<qmx:Reset></qmx:Reset>"},
  };
  for (const auto& c : cases) {
    c.build();
    // A reference, not a copy, so that the clear at the end of the loop empties the real queue.
    std::deque<str>& q = c.to_core ? srv_queue : ctrl_queue;
    // This one has to be an ASSERT: front() on an empty queue is undefined, so the test stops
    // here, naming the row, if the builder posted nothing or too much.
    ASSERT_EQ(q.size(), 1u) << c.what;
    str element(c.element);
    // Comparing the enveloped texts covers the element and the choice of envelope in a single
    // check.
    EXPECT_EQ(s(q.front()), s(c.to_core ? soap_envelope(element)
                                        : soap_core_envelope(element)))
        << c.what;
    // Without this the next row that uses the same queue would find two texts and stop the test.
    q.clear();
  }
}

// Two repeated children, a number and a text, put alternately far more
// often than the inline table holds.
struct many_message {
  // A message description made for this test. The writer and the reader take the element name and
  // the children from such a struct, so the test needs no real message of the bus.
  static constexpr char name[] = "Many";
  // The values are indexes into children, so their order has to match the table below; field_count
  // comes last and gives the table its size.
  enum field { number, text, field_count };
  // The true at the end of an entry marks the child as repeatable. Here both are, which lets the
  // test put each of them a thousand times.
  static constexpr bus_child children[field_count] = {
      {"N", bus_form::word, true}, {"T", bus_form::text, true}};
};

// Every value is written, in order, and read back: numbers (whose digits
// move with the growing store) and escaped texts alike.
TEST(BusWriter, ThousandRepeatedChildrenAreAllWritten) {
  using m = many_message;
  // A single writer takes all 2000 values, so the storage it starts with has to grow while earlier
  // values are still waiting to be written.
  bus_writer<m> w;
  std::vector<str> texts;
  // The angle brackets force escaping: a text such as <7> comes back right only if it was escaped
  // on the way in and decoded on the way out.
  for (int i = 0; i < 1000; ++i) texts.push_back(str::format("<%d>", i));
  // The calls chain because number and put hand back the writer. Alternating the two kinds places
  // a text between any two numbers, so mixed-up entries would show in both result lists.
  for (int i = 0; i < 1000; ++i) w.number(m::number, i).put(m::text, texts[i]);
  // Taken once here and used again at the end, where the envelope built by the same writer is
  // compared with it.
  str element = w.element();
  // The reader works on what lies between the tags of the message, not on the element itself, so
  // the outer Many element is taken off first.
  bus_reader<m> r(xml_element(element, false).raw_content());
  // Each call picks out the values of one child and returns them in the order they were written,
  // although the other child lies between them.
  std::vector<str> numbers = r.all(m::number), back = r.all(m::text);
  // Both sizes are asserted before the loop, because the loop indexes up to 999 and a shorter list
  // would be read past its end.
  ASSERT_EQ(numbers.size(), 1000u);
  ASSERT_EQ(back.size(), 1000u);
  for (int i = 0; i < 1000; ++i) {
    // The counter is the expected number, so a lost, repeated or displaced entry is reported from
    // the first index where it matters.
    EXPECT_EQ(numbers[i].to_int(), i);
    EXPECT_EQ(s(back[i]), s(texts[i]));
  }
  // Asking for the element does not use the writer up: it can still build the envelope, and the
  // result equals wrapping the element by hand.
  EXPECT_EQ(s(w.envelope()), s(soap_envelope(element)));
}

// The reader: the later of two equal children wins, a prefix is cut, case
// counts, unknown children are passed over and absent ones read empty.
TEST(BusReader, MatchesByLocalNameExactly) {
  using m = register_response_message;
  // The texts are laid out to hit one rule each: Code appears twice, Explanation carries a prefix,
  // callid differs in spelling from the described name, and Other is not described at all.
  bus_reader<m> r(
      "<Code>180</Code><x:Explanation>a&amp;b</x:Explanation><Code>200</Code>"
      "<callid>c</callid><Other>1</Other>");
  // 200 is the later of the two codes. The second argument is the value for a missing child and
  // plays no part here.
  EXPECT_EQ(r.number(m::code, 0), 200);
  // The prefix x does not hinder the match, and the escaped ampersand is already decoded in the
  // result.
  EXPECT_EQ(s(r.text(m::explanation)), "a&b");
  // The spelling callid is not taken for the call id child, so it counts as absent.
  EXPECT_FALSE(r.has(m::call_id));
  // An absent child reads the same as an empty one, so code that needs to tell them apart has to
  // ask has() first.
  EXPECT_EQ(s(r.text(m::call_id)), "");
  // The content has no such child, so the caller's own default is returned, negative values
  // included.
  EXPECT_EQ(r.number(m::expires, -7), -7);
  // The unsigned form takes no default and gives 0 when the child is missing, which cannot be told
  // from a written 0.
  EXPECT_EQ(r.unsigned_number(m::cseq), 0u);
}

// Three children with the name forms the bus uses.
struct probe_message {
  // Another description made for the tests, this time without repeatable children: one plain name,
  // one with a hyphen and one declared with a prefix.
  static constexpr char name[] = "Probe";
  // The order has to follow the table below, as the reader finds a child's name through this
  // index.
  enum field { a, call_id, body, field_count };
  static constexpr bus_child children[field_count] = {
      {"A", bus_form::text},
      {"Call-ID", bus_form::text},
      {"env:Body", bus_form::text}};
};

// The reader scans the content on its own; it must find what the general
// XML reader of the bus finds, on odd texts too.
TEST(BusReader, FindsWhatTheXmlReaderFinds) {
  // No results are listed beside these texts, because the general reader supplies them at run
  // time. The list mixes well-formed contents with ones that are cut off, nested, repeated,
  // self-closed, commented, or have a closing bracket inside an attribute. What matters is that
  // both readers agree, even where the text is broken, so a new odd case needs just another line
  // here.
  const char* contents[] = {
      "",
      "<A>1</A>",
      "  <A>1</A>  <Call-ID>x&amp;y</Call-ID>\r\n",
      "<x:A>1</x:A>",
      "<::A>2</::A>",
      "<a:b:A>3</a:b:A><a::A>4</a::A>",
      "<A attr=\"x>y\">v</A>",
      "<A x='>'>v</A>",
      "<A/><Call-ID />",
      "<A>unterminated",
      "<A>1</A",
      "<!-- c --><A>1</A><?pi?>",
      "<A><B>n</B>t</A>",
      "<A>1</A><A>2</A>",
      "text before <A>1</A> after",
      "<A\t>1</A >",
      "< A>1</A>",
      "<A>x<y</A>",
      "<>1</><A>>1</A>",
      "</A><A>1</A>",
      "<Call-ID>a</Call-ID><env:Body>b&lt;</env:Body><Body>c</Body>",
      "<A>&lt;&amp;lt;&#65;&aquot;</A>",
  };
  using m = probe_message;
  // Pairs the index used by the described reader with the name used by the general one. The third
  // is declared as env:Body but looked up as Body, since matching goes by the part after the
  // prefix.
  const struct {
    m::field f;
    const char* name;
  } names[] = {{m::a, "A"}, {m::call_id, "Call-ID"}, {m::body, "Body"}};
  for (const char* content : contents) {
    // Both readers get the same bytes, and every name is then tried on every text, including names
    // that do not occur in it.
    soap_reader general(content);
    bus_reader<m> described(content);
    for (const auto& n : names) {
      // Presence is compared apart from the text, because a missing child and an empty one both
      // read as an empty text and the next check alone would let that difference pass.
      EXPECT_EQ(described.has(n.f), general.has(n.name))
          << content << " " << n.name;
      // Compares the decoded values, which also covers odd entities and the choice between two
      // children of the same name. The content and the name are printed on failure, as the loop
      // gives no other hint of the case.
      EXPECT_EQ(s(described.text(n.f)), s(general.text(n.name)))
          << content << " " << n.name;
    }
  }
}

}  // namespace
