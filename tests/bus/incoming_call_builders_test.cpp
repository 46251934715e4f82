// The builders of the dialog policy, incoming-call state and playback
// messages: byte-exact texts through the real envelope, and the prompt-path
// rule with the calls and domains tables behind it.
#include <gtest/gtest.h>

#include <string>

#include "../config/account_fixture.h"
#include "../support/text.h"
#include "bus/call_state_messages.h"
#include "bus/dialog_policy_messages.h"
#include "bus/envelope.h"
#include "bus/message_reader.h"
#include "bus/playback_messages.h"
#include "bus/queues.h"
#include "config/setting_numbers.h"

namespace {

// What the application's writer puts around an element.
std::string app_text(const std::string& element) {
  // The opening part comes from the program's own constant, while the body and closing tags are
  // spelled out here, so a change to the closing bytes, the final CR LF included, fails the tests
  // that compare a whole text.
  return ::s(soap_envelope_open) + "<env:Body>" + element +
         "</env:Body></env:Envelope>\r\n";
}

// Fixture for builders that post to the two global queues: srv_queue carries texts to the core,
// ctrl_queue texts to the application. The tables, settings and log helpers used below are
// inherited. A test calls a builder, then takes the posted text with to_core or to_application
// before calling the next one.
class BusBuilders : public account_fixture {
 protected:
  void SetUp() override {
    account_fixture::SetUp();
    // Emptied after the base set-up, so that nothing left by an earlier test or posted during
    // set-up counts towards the single text the helpers expect.
    srv_queue.clear();
    ctrl_queue.clear();
  }
  void TearDown() override {
    srv_queue_timeout.clear();
    ctrl_queue_timeout.clear();
    srv_queue.clear();
    ctrl_queue.clear();
    // The hook is a global, so a test that installs row_language would otherwise leave it in place
    // for later tests. It is put back before the base class takes down its own state.
    audio_call_language = saved_language;
    account_fixture::TearDown();
  }
  // The one text posted to the core (and nothing to the application).
  std::string to_core() {
    // These are EXPECT checks because ASSERT cannot be used in a function that returns a value.
    // The test therefore runs on after a wrong count, which is why the empty queue is guarded
    // before back() is called. Clearing the queue at the end lets one test send several messages
    // in turn.
    EXPECT_EQ(srv_queue.size(), 1u);
    EXPECT_TRUE(ctrl_queue.empty());
    std::string t = srv_queue.empty() ? "" : ::s(srv_queue.back());
    srv_queue.clear();
    return t;
  }
  // Mirror of to_core: exactly one text for the application and none for the core. A builder that
  // posts to the wrong queue fails both checks.
  std::string to_application() {
    EXPECT_EQ(ctrl_queue.size(), 1u);
    EXPECT_TRUE(srv_queue.empty());
    std::string t = ctrl_queue.empty() ? "" : ::s(ctrl_queue.back());
    ctrl_queue.clear();
    return t;
  }
  // A calls row with that id in the domain, and its own language.
  int add_call(const char* id, int domain, const char* lang = "") {
    // The returned row lets a test change the call later. The domain is stored as text and holds
    // the row that add_domain returned, which is the link from a call to its domain's tone
    // language.
    int row = calls.new_row(false);
    calls.set(row, col_id, str(id), false, false);
    calls.set(row, col_domain, str(domain, 1), false, false);
    calls.set(row, col_lang, str(lang), false, false);
    return row;
  }
  // Initialised when the fixture object is built, which happens anew for each test and before its
  // body runs, so it holds the hook as it was before any replacement.
  call_language_lookup saved_language = audio_call_language;
};

// The text of the first child of that name in a message text.
std::string child_text(const std::string& text, const std::string& name) {
  // A missing child gives a marker text, so it cannot be confused with a child that is present but
  // empty. The value is returned still escaped. For MOHFile the start moves on by 7 + 2
  // characters, past the name and its two brackets.
  size_t a = text.find("<" + name + ">");
  if (a == std::string::npos) return "<absent>";
  a += name.size() + 2;
  return text.substr(a, text.find("</" + name + ">") - a);
}

// The language the call's row holds, as call control's rule begins.
str row_language(int row) {
  // Installed as the audio_call_language hook by the tests below; it takes a row of the calls
  // table, and an empty language column counts as en.
  str lang = calls.get(row, col_lang);
  return lang.empty() ? str("en") : lang;
}

// From and To are escaped, while Transport goes out exactly as given, brackets and colons
// included. An empty trunk still produces its child.
TEST_F(BusBuilders, GetDialogPolicyWritesFiveChildrenTransportAsIs) {
  struct {
    const char* transport;
    const char* trunk;
  } cases[] = {{"udp:127.0.0.1:5062", ""}, {"tcp:[::1]:5062", "3"}};
  for (auto& c : cases) {
    // Transport is the second argument but the fourth child, so the argument order must not be
    // read off the message.
    soap_get_dialog_policy(str("a@h#7"), str(c.transport),
                           str("\"A&B\" <sip:101@h>;tag=1"), str("<sip:2@h>"),
                           str(c.trunk));
    std::string element =
        std::string("<qmx:GetDialogPolicy><Call-ID>a@h#7</Call-ID>") +
        "<From>&quot;A&amp;B&quot; &lt;sip:101@h&gt;;tag=1</From>"
        "<To>&lt;sip:2@h&gt;</To><Transport>" +
        c.transport + "</Transport><Trunk>" + c.trunk +
        "</Trunk></qmx:GetDialogPolicy>";
    EXPECT_EQ(to_application(), ::s(soap_core_envelope(str(element.c_str()))));
  }
}

TEST_F(BusBuilders, SetDialogPolicyFoundAndNotFound) {
  // The first flag is Found and the second is Trunk, which is written last. With Found true, empty
  // texts still get their children.
  send_set_dialog_policy(true, false, str("c#1"), str(""), str("h"), str("101"),
                         str("p<w"), str(""));
  EXPECT_EQ(to_core(),
            app_text("<qmx:SetDialogPolicy><CallID>c#1</CallID>"
                     "<Found>true</Found><Trusted></Trusted><Realm>h</Realm>"
                     "<Username>101</Username><Password>p&lt;w</Password>"
                     "<ChallengeRefresh></ChallengeRefresh>"
                     "<Trunk>false</Trunk></qmx:SetDialogPolicy>"));
  send_set_dialog_policy(true, true, str("c#1"), str("10.0.0.0/8"), str(""),
                         str(""), str(""), str(""));
  // Just the changed middle part is compared here; to_core still checks the count and empties the
  // queue for the next send.
  EXPECT_NE(to_core().find("<Trusted>10.0.0.0/8</Trusted><Realm></Realm>"
                           "<Username></Username><Password></Password>"
                           "<ChallengeRefresh></ChallengeRefresh>"
                           "<Trunk>true</Trunk>"),
            std::string::npos);
  // With Found false the realm, user name, password and trunk flag are dropped, although values
  // are passed for all of them.
  send_set_dialog_policy(false, true, str("c#1"), str("x"), str("y"), str("z"),
                         str("w"), str(""));
  EXPECT_EQ(to_core(), app_text("<qmx:SetDialogPolicy><CallID>c#1</CallID>"
                                "<Found>false</Found></qmx:SetDialogPolicy>"));
}

TEST_F(BusBuilders, SetDialogCredentialsAlwaysThreeChildren) {
  // Empty credentials are written as empty children rather than left out, so the receiver sees the
  // same three children in both cases.
  send_set_dialog_credentials(str("c#1"), str(""), str(""));
  EXPECT_EQ(to_core(), app_text("<qmx:SetDialogCredentials><CallID>c#1"
                                "</CallID><Username></Username><Password>"
                                "</Password></qmx:SetDialogCredentials>"));
  send_set_dialog_credentials(str("c#1"), str("trunk'user"), str("a&b"));
  EXPECT_EQ(to_core(), app_text("<qmx:SetDialogCredentials><CallID>c#1"
                                "</CallID><Username>trunk&apos;user</Username>"
                                "<Password>a&amp;b</Password>"
                                "</qmx:SetDialogCredentials>"));
}

TEST_F(BusBuilders, GetDialogStateOptionalChildren) {
  // The empty texts for trunk, replaces, identity and id, and the false privacy flag, leave no
  // child behind. Codec is different: -1 is written like any other number.
  soap_get_dialog_state(str("k#2"), str("<sip:1@h>;tag=2"), str("<sip:2@h>"),
                        str("sip:2@h"), str(""), str(""), -1, str(""), str(""),
                        false, str("udp:127.0.0.1:5060"));
  EXPECT_EQ(to_application(),
            ::s(soap_core_envelope(
                str("<qmx:GetDialogState><Call-ID>k#2</Call-ID>"
                    "<From>&lt;sip:1@h&gt;;tag=2</From><To>&lt;sip:2@h&gt;</To>"
                    "<URI>sip:2@h</URI><Transport>udp:127.0.0.1:5060"
                    "</Transport><Codec>-1</Codec></qmx:GetDialogState>"))));
  // With everything filled in, the optional children follow Codec in a fixed order. In the URI the
  // ampersand is escaped, while semicolons and equals signs stay as they are.
  soap_get_dialog_state(str("k#2"), str("f"), str("t"), str("sip:2@h;a=b&c"),
                        str("4"), str("x@y;to-tag=1;from-tag=2"), 8,
                        str("<sip:9@h>"), str("reg@h"), true,
                        str("tls:[::1]:5061"));
  EXPECT_EQ(to_application(),
            ::s(soap_core_envelope(str(
                "<qmx:GetDialogState><Call-ID>k#2</Call-ID><From>f</From>"
                "<To>t</To><URI>sip:2@h;a=b&amp;c</URI>"
                "<Transport>tls:[::1]:5061</Transport><Codec>8</Codec>"
                "<Trunk>4</Trunk><Replaces>x@y;to-tag=1;from-tag=2</Replaces>"
                "<Identity>&lt;sip:9@h&gt;</Identity><Id>reg@h</Id>"
                "<Privacy>true</Privacy></qmx:GetDialogState>"))));
}

TEST_F(BusBuilders, SetDialogStateEightChildrenAndPicture) {
  int d = add_domain("h");
  // The tone language of the domain decides the folder for $t, so $t/ringback.wav becomes
  // audio_us/ringback.wav. This works through the calls row added next, which ties c#1 to the
  // domain.
  domains.set(d, col_lang_tones, str("us"), false, false);
  add_call("c#1", d);
  send_set_dialog_state(str("c#1"), str("$t/ringback.wav"), true, false,
                        str(""), true, 183, str("Ringing"), str(""));
  EXPECT_EQ(to_core(),
            app_text("<qmx:SetDialogState><CallID>c#1</CallID>"
                     "<PlayFile>audio_us/ringback.wav</PlayFile>"
                     "<PlayLoop>true</PlayLoop><PlayAlert>false</PlayAlert>"
                     "<ConfDest></ConfDest><AnalyseDTMF>true</AnalyseDTMF>"
                     "<StateCode>183</StateCode><StateReason>Ringing"
                     "</StateReason></qmx:SetDialogState>"));
  // The log line shows the expanded path, not the $t form that was passed in.
  EXPECT_EQ(count_log("Play audio_us/ringback.wav"), 1);
  // A state code above three digits, 1487, passes through unchanged. Picture is a ninth child that
  // appears when its text is not empty; its ampersand is escaped.
  send_set_dialog_state(str("c#1"), str(""), false, true, str("12"), false,
                        1487, str("Request <Terminated>"),
                        str("http://h/p.png?a&b"));
  EXPECT_EQ(to_core(),
            app_text("<qmx:SetDialogState><CallID>c#1</CallID>"
                     "<PlayFile></PlayFile><PlayLoop>false</PlayLoop>"
                     "<PlayAlert>true</PlayAlert><ConfDest>12</ConfDest>"
                     "<AnalyseDTMF>false</AnalyseDTMF><StateCode>1487"
                     "</StateCode><StateReason>Request &lt;Terminated&gt;"
                     "</StateReason><Picture>http://h/p.png?a&amp;b</Picture>"
                     "</qmx:SetDialogState>"));
  // An empty file list logs no Play line.
  EXPECT_EQ(count_log("Play "), 0);
}

TEST_F(BusBuilders, DialogResponseAlwaysEightChildren) {
  // 4294967295 is the largest 32-bit unsigned value; written through a signed type it would come
  // out as -1. The code and its text come before CSeq in the arguments, but CSeq comes first in
  // the message.
  soap_dialog_response(str("o#9"), 302, str("Moved & gone"), 4294967295u,
                       str("INVITE"), str("sendrecv"), str(""), false);
  EXPECT_EQ(to_application(),
            ::s(soap_core_envelope(
                str("<qmx:DialogResponse><Call-ID>o#9</Call-ID>"
                    "<CSeq>4294967295</CSeq><Code>302</Code><Method>INVITE"
                    "</Method><State>sendrecv</State><Redirect></Redirect>"
                    "<Explanation>Moved &amp; gone</Explanation>"
                    "<HasSdp>false</HasSdp></qmx:DialogResponse>"))));
  soap_dialog_response(str("o#9"), 200, str("OK"), 2, str("INVITE"),
                       str("recvonly"), str("<sip:b@h>"), true);
  EXPECT_NE(to_application().find("<Redirect>&lt;sip:b@h&gt;</Redirect>"
                                  "<Explanation>OK</Explanation>"
                                  "<HasSdp>true</HasSdp>"),
            std::string::npos);
}

TEST_F(BusBuilders, PlaybackCommands) {
  send_set_playfile(str("c#1"), str(""), false, str(""));
  EXPECT_EQ(to_core(), app_text("<qmx:SetPlayfile><CallID>c#1</CallID>"
                                "<PlayLoop>false</PlayLoop><PlayFile>"
                                "</PlayFile></qmx:SetPlayfile>"));
  // Three conversions meet here: $m becomes audio_moh, the two spaces between the names shrink to
  // one, and the speed text " -2" is written as the number -2.
  send_set_playfile(str("c#1"), str("$m/dingdong.wav  recordings/a&b.wav"),
                    true, str(" -2"));
  EXPECT_EQ(to_core(),
            app_text("<qmx:SetPlayfile><CallID>c#1</CallID><PlayLoop>true"
                     "</PlayLoop><PlayFile>audio_moh/dingdong.wav "
                     "recordings/a&amp;b.wav</PlayFile><Speed>-2</Speed>"
                     "</qmx:SetPlayfile>"));
  // The log holds the unescaped ampersand; escaping applies to the message alone.
  EXPECT_EQ(count_log("Play audio_moh/dingdong.wav recordings/a&b.wav"), 1);
  // An empty speed leaves the child out, but a text that is no number is still written, as 0.
  send_set_playfile(str("c#1"), str("x.wav"), false, str("<b>"));
  EXPECT_NE(to_core().find("<Speed>0</Speed>"), std::string::npos);
  send_set_playback_speed(str("c#1"), -1);
  EXPECT_EQ(to_core(), app_text("<qmx:SetPlaybackSpeed><CallID>c#1</CallID>"
                                "<Speed>-1</Speed></qmx:SetPlaybackSpeed>"));
  // Zero and negative numbers are ordinary values here, and an empty file name keeps its child.
  send_set_moh_file(str("c#1"), str(""), 0, -512);
  EXPECT_EQ(to_core(),
            app_text("<qmx:SetMohFile><CallID>c#1</CallID><MOHFile></MOHFile>"
                     "<MOHDestination>0</MOHDestination><MOHDelta>-512"
                     "</MOHDelta></qmx:SetMohFile>"));
}

TEST_F(BusBuilders, MohSources) {
  // The call nocall#1 has no row, so $a takes its language from this setting.
  set_setting_raw(setting_language_audio, str("fr"));
  struct {
    const char* source;
    const char* sent;
  } cases[] = {
      {"file:jazz.wav", "audio_moh/jazz.wav"},
      {"file:$a/x.wav", "audio_fr/x.wav"},
      {"file:$m/y.wav", "audio_moh/y.wav"},
      {"rtp:5004", "rtp:5004"},
      {"", ""},
      {"jazz.wav", "jazz.wav"},
  };
  for (auto& c : cases) {
    // The prefix file: is removed and a bare name behind it goes into audio_moh, while a name
    // starting with $a or $m is expanded in the usual way. Without that prefix the source is sent
    // untouched, as jazz.wav and rtp:5004 show.
    send_set_moh_file(str("nocall#1"), str(c.source), 65536, 4);
    EXPECT_EQ(child_text(to_core(), "MOHFile"), c.sent) << c.source;
  }
}

TEST_F(BusBuilders, AudioFilePathWithCallRow) {
  int d = add_domain("h");
  domains.set(d, col_lang_tones, str("us"), false, false);
  // The call speaks de and its domain's tones are us, so a mix-up of the two sources would show in
  // the folder name.
  add_call("de#1", d, "de");
  audio_call_language = row_language;
  // An unknown letter after $ or a lone $ stays as written, and $m alone gives the folder without
  // a slash. Outer spaces go and inner runs become one space. A list that is already expanded
  // comes back unchanged, so expanding twice does no harm.
  struct {
    const char* list;
    const char* result;
  } cases[] = {
      {"$a/bi_0.wav", "audio_de/bi_0.wav"},
      {"$t/ringback.wav", "audio_us/ringback.wav"},
      {"$m/dingdong.wav", "audio_moh/dingdong.wav"},
      {"$m", "audio_moh"},
      {"recordings/conf3.wav", "recordings/conf3.wav"},
      {"$x/y.wav", "$x/y.wav"},
      {"$", "$"},
      {"  $a/1.wav   $t/2.wav  ", "audio_de/1.wav audio_us/2.wav"},
      {"audio_de/1.wav audio_moh", "audio_de/1.wav audio_moh"},
      {"", ""},
  };
  for (auto& c : cases)
    EXPECT_EQ(::s(audio_file_path(str("de#1"), str(c.list))), c.result)
        << c.list;
}

TEST_F(BusBuilders, AudioFilePathWithoutCallRowUsesSettings) {
  audio_call_language = row_language;
  // Neither setting has been written yet and there is no row, and both folders come out as en.
  EXPECT_EQ(::s(audio_file_path(str("none#1"), str("$a/x $t/y"))),
            "audio_en/x audio_en/y");
  // With the original hook back in place, $a follows the audio setting and $t the tones setting.
  // Different values, nl and uk, show that the two are not swapped.
  audio_call_language = saved_language;
  set_setting_raw(setting_language_audio, str("nl"));
  set_setting_raw(setting_language_tones, str("uk"));
  EXPECT_EQ(::s(audio_file_path(str("none#1"), str("$a/x $t/y"))),
            "audio_nl/x audio_uk/y");
  // A domain without a tone language falls back to the setting too.
  int d = add_domain("h");
  add_call("c#1", d);
  EXPECT_EQ(::s(audio_file_path(str("c#1"), str("$t/y"))), "audio_uk/y");
}

TEST_F(BusBuilders, LanguagesThatWouldLeaveThePromptFoldersAreEnglish) {
  int d = add_domain("h");
  int row = add_call("c#1", d);
  audio_call_language = row_language;
  // A slash or dots would lead to another folder, a space would split the name in the list of
  // files, and the last entry is 17 characters long. These values are replaced by en, not trimmed
  // or repaired.
  const char* bad[] = {"../x", "de/..", "a b", "x\\y", "12345678901234567"};
  for (const char* lang : bad) {
    // Both sources get the same bad value, because $a reads the call's language and $t the
    // domain's.
    calls.set(row, col_lang, str(lang), false, false);
    domains.set(d, col_lang_tones, str(lang), false, false);
    EXPECT_EQ(::s(audio_file_path(str("c#1"), str("$a/1.wav $t/2.wav"))),
              "audio_en/1.wav audio_en/2.wav")
        << lang;
  }
  // Letters of either case, a hyphen and an underscore are accepted, and the case is kept. The
  // domain still holds the last bad value, so this check uses $a alone.
  calls.set(row, col_lang, str("pt-BR_x"), false, false);
  EXPECT_EQ(::s(audio_file_path(str("c#1"), str("$a/1.wav"))),
            "audio_pt-BR_x/1.wav");
}

}  // namespace
