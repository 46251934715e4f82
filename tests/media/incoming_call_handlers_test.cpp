// The core's SetDialogPolicy and SetDialogState handlers on real call
// ports: what they store and set, the legs they leave alone, and the port
// they free.
#include <gtest/gtest.h>

#include <string>

#include "bus/dispatch.h"
#include "bus/envelope.h"
#include "port_fixture.h"

namespace {

using media_test::text_of;

// Plays the core's part: wraps an element in a SOAP envelope, hands it to the dispatcher and then
// reads the call port to see what the handler did. The texts from policy() and state() address
// leg-1@test#own1, which is the leg SetUp creates, so their effect shows up in port(). Messages to
// the application are read back from the control queue, which SetUp empties last so that a test
// counts only what it caused itself.
void core_gets(const std::string& element) {
  srv_soap_dispatch(soap_envelope(str(element.c_str())));
}

// Children are pasted in as raw XML, so a caller must escape its own values: a&amp;b in the
// message is stored as a&b.
std::string policy(const std::string& children) {
  return "<qmx:SetDialogPolicy><CallID>leg-1@test#own1</CallID>" + children +
         "</qmx:SetDialogPolicy>";
}

std::string state(int code, const char* reason,
                  const std::string& children = "") {
  return "<qmx:SetDialogState><CallID>leg-1@test#own1</CallID><StateCode>" +
         std::to_string(code) + "</StateCode><StateReason>" + reason +
         "</StateReason>" + children + "</qmx:SetDialogState>";
}

// How many texts posted to the application hold that message.
int posted(const char* name) {
  int n = 0;
  // Each text adds at most one, since find only tells whether the opening tag occurs in it. The
  // tag is matched up to its closing bracket, so a longer name with the same start does not count.
  for (const std::string& t : media_test::ctrl_texts())
    n += t.find(std::string("<qmx:") + name + ">") != std::string::npos;
  return n;
}

class IncomingHandlers : public media_test::port_test {
 protected:
  void SetUp() override {
    media_test::port_test::SetUp();
    index_ = leg("leg-1@test", "own1");
    // A fatal failure here keeps the test body from running, so port() is never used with the
    // index -1.
    ASSERT_GE(index_, 0);
    // An incoming leg: its INVITE gave it a route set.
    port().incoming = true;
    // An empty route set is enough, as the entry itself marks the dialog. The media-only leg of
    // the last test gets none and is freed by its first state.
    port().route_sets[str("caller1")] = route_set();
    media_test::drop_ctrl_queue();
  }
  call_port& port() { return call_ports[index_]; }
  int index_ = -1;
};

TEST_F(IncomingHandlers, PolicyStoresEveryValueAndKeepsTheTrunkOnlyForTrue) {
  // Set beforehand because the message only says TRUE: the name "lo" must survive from here, it
  // cannot come from the policy.
  port().trunk = str("lo");
  // Found is not read: the values are stored as given, flags in any case.
  core_gets(policy(
      "<Found>false</Found><Trusted>127.0.0.0/8</Trusted><Realm>a&amp;b"
      "</Realm><Username>101</Username><Password>pw</Password>"
      "<ChallengeRefresh>x</ChallengeRefresh><ChallengeCancel>True"
      "</ChallengeCancel><ChallengeBye>TRUE</ChallengeBye><ChallengeOther>"
      "yes</ChallengeOther><Trunk>TRUE</Trunk>"));
  EXPECT_TRUE(port().policy_known);
  EXPECT_EQ(text_of(port().trusted), "127.0.0.0/8");
  EXPECT_EQ(text_of(port().realm), "a&b");
  EXPECT_EQ(text_of(port().auth_user), "101");
  EXPECT_EQ(text_of(port().auth_password), "pw");
  EXPECT_TRUE(port().challenge_cancel);
  EXPECT_TRUE(port().challenge_bye);
  // Only the word true counts, in whatever case. "yes" is stored as false.
  EXPECT_FALSE(port().challenge_other);
  EXPECT_EQ(text_of(port().trunk), "lo");

  // A second policy replaces everything, empty values included; a Trunk
  // other than "true" takes the leg off its trunk.
  core_gets(policy("<Trusted></Trusted><Trunk>truex</Trunk>"));
  // The second message has no Realm element at all, so a missing element clears the old value just
  // as an empty one does.
  EXPECT_TRUE(port().realm.empty());
  EXPECT_TRUE(port().auth_user.empty());
  EXPECT_TRUE(port().auth_password.empty());
  EXPECT_FALSE(port().challenge_cancel);
  EXPECT_FALSE(port().challenge_bye);
  EXPECT_TRUE(port().trunk.empty());
}

TEST_F(IncomingHandlers, NotFoundPolicyLeavesNothingToTestAndNoTrunk) {
  port().trunk = str("lo");
  port().auth_password = str("old");
  core_gets(policy("<Found>false</Found>"));
  EXPECT_TRUE(port().policy_known);
  EXPECT_TRUE(port().auth_password.empty());
  EXPECT_TRUE(port().trusted.empty());
  EXPECT_TRUE(port().trunk.empty());
}

TEST_F(IncomingHandlers, UnknownLegsAreLeftAlone) {
  // The key is Call-ID and own tag together. The same Call-ID with the tag "other" must not reach
  // this leg, and the miss adds no log entry.
  int before = log_entry_count();
  core_gets(
      "<qmx:SetDialogPolicy><CallID>leg-1@test#other</CallID>"
      "<Found>false</Found></qmx:SetDialogPolicy>");
  EXPECT_FALSE(port().policy_known);
  EXPECT_EQ(log_entry_count(), before);

  // SetDialogState for a leg that is gone: logged only up to 299.
  struct {
    int code;
    int logs;
  } cases[] = {{486, 0}, {300, 0}, {1487, 0}, {200, 1}, {299, 1}, {0, 1}};
  for (auto& c : cases) {
    // Each code gets a key of its own, such as gone486#1, so one case's log line cannot be counted
    // for another.
    std::string key = "gone" + std::to_string(c.code) + "#1";
    core_gets("<qmx:SetDialogState><CallID>" + key + "</CallID><StateCode>" +
              std::to_string(c.code) + "</StateCode></qmx:SetDialogState>");
    EXPECT_EQ(media_test::log_count("Not setting dialog state of "
                                    "non-existing call port (call-id=" +
                                        key + ")",
                                    5),
              c.logs)
        << c.code;
  }
  EXPECT_FALSE(port().state_known);
}

TEST_F(IncomingHandlers, StateTakesTheLegOverWithItsMedia) {
  core_gets(state(183, "Ringing",
                  "<PlayFile>audio_us/ringback.wav</PlayFile><PlayLoop>TRUE"
                  "</PlayLoop><AnalyseDTMF>true</AnalyseDTMF>"));
  EXPECT_TRUE(port().state_known);
  EXPECT_EQ(text_of(port().playback_list), "audio_us/ringback.wav");
  EXPECT_TRUE(port().playback_loop);
  EXPECT_FALSE(port().playback_alert);
  EXPECT_TRUE(port().report_dtmf);
  EXPECT_TRUE(port().media_started);

  core_gets(state(200, "Ok",
                  "<PlayFile></PlayFile><PlayAlert>True</PlayAlert>"
                  "<AnalyseDTMF>yes</AnalyseDTMF>"));
  // An empty PlayFile clears the list, and the loop flag falls back to false because this message
  // has no PlayLoop.
  EXPECT_TRUE(port().playback_list.empty());
  EXPECT_FALSE(port().playback_loop);
  EXPECT_TRUE(port().playback_alert);
  EXPECT_FALSE(port().report_dtmf);
}

TEST_F(IncomingHandlers, StateConferenceAndPicture) {
  core_gets(state(183, "Ringing",
                  "<ConfDest>12</ConfDest><Picture>http://h/a.png</Picture>"));
  EXPECT_EQ(port().conference_id, 12);
  EXPECT_EQ(text_of(port().picture), "http://h/a.png");
  // An empty ConfDest leaves the conference; an empty Picture keeps it.
  core_gets(state(183, "Ringing", "<ConfDest></ConfDest><Picture></Picture>"));
  // Zero stands for no conference.
  EXPECT_EQ(port().conference_id, 0);
  EXPECT_EQ(text_of(port().picture), "http://h/a.png");
}

TEST_F(IncomingHandlers, StateForALegWithoutADialogFreesIt) {
  int i = leg("media-only", "1");
  ASSERT_GE(i, 0);
  // Emptied again because this leg was created after SetUp had emptied the queue.
  media_test::drop_ctrl_queue();
  core_gets(
      "<qmx:SetDialogState><CallID>media-only#1</CallID><StateCode>200"
      "</StateCode><PlayFile>x.wav</PlayFile></qmx:SetDialogState>");
  EXPECT_TRUE(call_ports[i].is_free());
  EXPECT_EQ(posted("DialogEND"), 1);
  // Freeing one port must not touch the fixture's own leg.
  EXPECT_FALSE(port().is_free());
}

}  // namespace
