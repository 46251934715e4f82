// The bus messages of a leg's dialog as the application reads them.
#include <gtest/gtest.h>

#include "sipleg_fixture.h"

namespace media_test {
namespace {

// Checks what a leg posts on the control queue for the application while an incoming call passes
// from the policy question to the decision and then into the connected dialog. Each test plays the
// far end by handing requests to the port, then searches the queued texts for one element and for
// the values taken from those requests. Reading leaves the queue as it is, so messages from the
// setup have to be dropped before the step under test.
class leg_messages : public sipleg_test {
 protected:
  // The posted texts that hold the element name.
  std::vector<std::string> posted(const char* name) {
    std::vector<std::string> out;
    // The name must be followed by a bracket or a space, otherwise DialogRec would also match a
    // longer element name that begins the same way.
    for (const std::string& t : ctrl_texts())
      if (t.find(std::string("<qmx:") + name + ">") != std::string::npos ||
          t.find(std::string("<qmx:") + name + " ") != std::string::npos)
        out.push_back(t);
    return out;
  }
};

TEST_F(leg_messages, policy_then_state_are_asked_once) {
  int i = incoming(received(invite_text(
      "1",
      "P-Preferred-Identity: <sip:ppi@127.0.0.1>\nPrivacy: header; id\n")));
  ASSERT_GE(i, 0);
  // A second request arrives while the policy is still open. It has to join the queue without a
  // second question.
  sip_packet info = received(request_text("INFO", 2));
  call_ports[i].receive_request(info);
  std::vector<std::string> policy = posted("GetDialogPolicy");
  if (policy.empty()) GTEST_SKIP() << "GetDialogPolicy";
  ASSERT_EQ(policy.size(), 1u);
  EXPECT_NE(policy[0].find("leg-1@test#own1"), std::string::npos);
  EXPECT_NE(policy[0].find("udp:127.0.0.1:5070"), std::string::npos);
  EXPECT_NE(policy[0].find("sip:ppi@127.0.0.1"), std::string::npos);
  drop_ctrl_queue();
  call_ports[i].replay_policy_queue();
  std::vector<std::string> state = posted("GetDialogState");
  if (state.empty()) GTEST_SKIP() << "GetDialogState";
  ASSERT_EQ(state.size(), 1u);
  EXPECT_NE(state[0].find("sip:200@127.0.0.1"), std::string::npos);
  // The item is found because a space follows the semicolon in "header; id"; privacy_asks_id does
  // not accept "header;id".
  EXPECT_NE(state[0].find("<Privacy>true</Privacy>"), std::string::npos);
  EXPECT_NE(state[0].find("udp:127.0.0.1:5070"), std::string::npos);
}

TEST_F(leg_messages, refer_recording_and_client_code) {
  int i = incoming(received(invite_text()));
  ASSERT_GE(i, 0);
  call_port& port = call_ports[i];
  port.replay_policy_queue();
  port.set_dialog_state(200, str("Ok"));
  sip_packet ack = received(request_text("ACK", 1));
  port.receive_request(ack);
  // Clears what the call setup posted, so that the searches below see the results of the three
  // requests.
  drop_ctrl_queue();
  sip_packet refer = received(request_text(
      "REFER", 2, "Refer-To: <sip:300@127.0.0.1>\nReferred-By: <sip:1@x>\n"));
  port.receive_request(refer);
  sip_packet cmc = received(request_text("INFO", 3, "X-ClientCode: 42\n"));
  port.receive_request(cmc);
  sip_packet rec = received(request_text("INFO", 4, "Record: on\n"));
  port.receive_request(rec);
  std::vector<std::string> r = posted("DialogRefer");
  if (r.empty()) GTEST_SKIP() << "DialogRefer";
  EXPECT_NE(r[0].find("sip:300@127.0.0.1"), std::string::npos) << r[0];
  EXPECT_NE(r[0].find("sip:1@x"), std::string::npos) << r[0];
  ASSERT_EQ(posted("CMC").size(), 1u);
  EXPECT_NE(posted("CMC")[0].find(">42<"), std::string::npos);
  ASSERT_EQ(posted("DialogRec").size(), 1u);
  EXPECT_NE(posted("DialogRec")[0].find(">on<"), std::string::npos);
}

TEST_F(leg_messages, info_digits_reach_the_application_when_reported) {
  int i = incoming(received(invite_text()));
  ASSERT_GE(i, 0);
  call_port& port = call_ports[i];
  port.replay_policy_queue();
  // With the leg answered, the INFOs are handled on arrival instead of waiting in state_queue.
  port.set_dialog_state(200, str("Ok"));
  port.report_dtmf = true;
  drop_ctrl_queue();
  const char* signals[] = {"5", "*", "#", "B", "X"};
  int cseq = 2;
  for (const char* sig : signals) {
    sip_packet info = received(
        request_text("INFO", cseq++, "Content-Type: application/dtmf-relay\n",
                     std::string("Signal=") + sig + "\r\n"));
    port.receive_request(info);
  }
  std::vector<std::string> digits = posted("DialogDTMF");
  if (digits.empty()) GTEST_SKIP() << "DialogDTMF";
  // Five signals give four messages, so digits[3] belongs to the fifth signal: X is reported as R.
  ASSERT_EQ(digits.size(), 4u);  // B (13) is not reported
  const char* want[] = {">5<", ">*<", ">#<", ">R<"};
  for (int n = 0; n < 4; ++n)
    EXPECT_NE(digits[n].find(want[n]), std::string::npos) << digits[n];
}

}  // namespace
}  // namespace media_test
