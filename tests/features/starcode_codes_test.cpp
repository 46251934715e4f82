// The star codes for agents, calls in progress, lists, redirection and
// recordings: what each writes, the states and the refusals' log lines.
#include "callcontrol/call_service.h"
#include "config/recording_files.h"
#include "starcode_fixture.h"

namespace {

using StarCodes = starcode_fixture;

TEST_F(StarCodes, AgentCodesExactAndByQueue) {
  EXPECT_EQ(dial("*64"), "agent_login");
  EXPECT_EQ(setting(col_agent_login), "true");
  EXPECT_TRUE(logged_at("Agent 201@d1.example logged in", 5));
  EXPECT_EQ(dial("*65"), "agent_logout");
  EXPECT_EQ(setting(col_agent_login), "false");
  // One value in both columns toggles.
  domains.set(d1, col_code_agent_logout, str("*64"), false, false);
  EXPECT_EQ(dial("*64"), "agent_login");
  EXPECT_EQ(dial("*64"), "agent_logout");
  domains.set(d1, col_code_agent_logout, str("*65"), false, false);

  int q = 0;
  add_queue("300", q);
  acds.set(q, col_jump, str("2*"), false, false);
  acds.set(q, col_agents, str("202 201 203"), false, false);
  EXPECT_EQ(dial("*64300"), "agent_login");
  EXPECT_EQ(s(acds.get(q, col_agents)), "201 202 203");
  EXPECT_TRUE(logged_at("Agent 201 logged into 300", 5));
  EXPECT_EQ(setting(col_agent_login), "false");  // the prefix form leaves it

  struct {
    const char* agents;
    const char* minstaff;
    const char* state;
    const char* after;
  } logouts[] = {
      {"201 202", "1", "unavail", "201 202"},
      {"202 201 203", "1", "agent_logout", "202 203"},
      {"202 203", "1", "agent_logout", "202 203"},
      {"201", "", "unavail", "201"},
  };
  for (const auto& c : logouts) {
    acds.set(q, col_agents, str(c.agents), false, false);
    acds.set(q, col_minstaff, str(c.minstaff), false, false);
    EXPECT_EQ(dial("*65300"), c.state) << c.agents;
    EXPECT_EQ(s(acds.get(q, col_agents)), c.after) << c.agents;
  }
  EXPECT_TRUE(logged_at(
      "Agent 201 attempted to to log out from 300, but the minimum number of "
      "1 agents in the queue does not allow that",
      5));
  // jump not admitting and an account that is no queue go on to "unavail".
  acds.set(q, col_jump, str("3*"), false, false);
  EXPECT_EQ(dial("*64300"), "unavail");
  EXPECT_EQ(dial("*64100"), "unavail");
}

TEST_F(StarCodes, CallCodesRefusals) {
  EXPECT_EQ(dial("*77"), "unavail");
  EXPECT_TRUE(logged_at("Transfer: No destination behind the code", 5));
  EXPECT_EQ(dial("*77202"), "unavail");  // no held call

  struct {
    const char* number;
    const char* line;
  } refusals[] = {
      {"*81999", "Call barge in to 999 failed, user not found"},
      {"*82202", "Teach to 202 failed, No permission"},
      {"*83202", "Listen: No call found"},
  };
  set_extension(ext[1], col_listen, "*");
  for (const auto& c : refusals) {
    EXPECT_EQ(dial(c.number), "unavail") << c.number;
    EXPECT_TRUE(logged_at(c.line, 5)) << c.line;
  }

  set_extension(ext[1], col_orbits, "*");
  EXPECT_EQ(dial("*85"), "pe");
  set_extension(ext[1], col_orbits, "");
  EXPECT_EQ(dial("*85"), "park_failed");
}

TEST_F(StarCodes, ListenAndParkOnRealCalls) {
  // 202's call with a partner leg; 201 may listen.
  int leg = calls.new_row(false);
  calls.set(leg, col_id, str("c#1"), false, false);
  calls.set(leg, col_extension, str(ext[2], 1), false, false);
  int partner = calls.new_row(false);
  calls.set(partner, col_id, str("c#2"), false, false);
  calls.set(partner, col_reference, str("c#1"), false, false);
  set_extension(ext[1], col_listen, "20?");
  EXPECT_EQ(dial("*83202"), "tap");
  EXPECT_EQ(col(col_tap), "listen");
  EXPECT_EQ(col(col_ivr_files), "");
}

TEST_F(StarCodes, WhiteAndBlackLists) {
  EXPECT_EQ(dial("*91"), "unavail");  // no record: goes on
  int r = cdr.new_row(false);
  cdr.set(r, col_tu, str(ext[1], 1), false, false);
  cdr.set(r, col_f, str("\"Bob\" <sip:2125550100@d1.example>;tag=1"), false,
          false);
  EXPECT_EQ(dial("*92"), "black");
  EXPECT_EQ(col(col_ivr_var1), "2125550100");
  EXPECT_EQ(adrbook.count(col_number, str("2125550100")), 1);
  EXPECT_EQ(dial("*91"), "white");
  EXPECT_EQ(adrbook.count(col_number, str("2125550100")), 1);
  int entry = adrbook.find(col_number, str("2125550100"));
  EXPECT_EQ(s(adrbook.get(entry, col_type)), "white");
  EXPECT_EQ(s(adrbook.get(entry, col_user)), s(str(ext[1], 1)));
  EXPECT_NE(col(col_ivr_files).find("code_whitelist.wav"), std::string::npos);
  // A newer record from an unknown name goes on.
  int r2 = cdr.new_row(false);
  cdr.set(r2, col_tu, str(ext[1], 1), false, false);
  cdr.set(r2, col_f, str("<sip:alice@elsewhere.example>"), false, false);
  EXPECT_EQ(dial("*92"), "unavail");
}

TEST_F(StarCodes, Redirection) {
  domains.set(d1, col_code_cfaa, str("*60"), false, false);
  int h = 0;
  int hunt = add_hunt("400", h);
  hunts.set(h, col_flag, str("#t"), false, false);
  hunts.set(h, col_night, str("209"), false, false);
  EXPECT_EQ(dial("*60400"), "not_allowed");  // predir empty
  set_extension(ext[1], col_predir, "4*");
  EXPECT_EQ(dial("*60999"), "not_exist");
  EXPECT_EQ(dial("*60202"), "not_allowed");
  EXPECT_EQ(dial("*60400"), "cfaa");
  EXPECT_EQ(col(col_ivr_var2), "400");
  hunts.set(h, col_flag, str("srv150"), false, false);
  EXPECT_EQ(keys("200#"), "cfae2");
  EXPECT_EQ(s(hunts.get(h, col_flag)), "#t srv150");
  EXPECT_EQ(s(hunts.get(h, col_night)), "200 209");
  EXPECT_TRUE(
      logged_at("Setting redirection for 400 in domain d1.example to 200", 6));
  dial("*60400");
  EXPECT_EQ(keys("300#"), "cfae2");
  EXPECT_EQ(s(hunts.get(h, col_flag)), "#t srv150");
  EXPECT_EQ(s(hunts.get(h, col_night)), "300 209");
  dial("*60400");
  EXPECT_EQ(keys("*"), "cfad");
  EXPECT_EQ(s(hunts.get(h, col_flag)), "srv150");
  EXPECT_EQ(s(hunts.get(h, col_night)), "209");
  EXPECT_TRUE(
      logged_at("Clearing redirection for 400 in domain d1.example", 6));
  // Clearing what is not redirected counts as done.
  dial("*60");
  EXPECT_EQ(keys("*"), "cfad");
  // A target that predir does not admit: false and nothing changed.
  set_extension(ext[1], col_predir, "5*");
  EXPECT_FALSE(set_redirection(d1, ext[1], hunt, hunts, col_flag, col_night,
                               str("200")));
  EXPECT_EQ(s(hunts.get(h, col_flag)), "srv150");
  dial("*60");
  EXPECT_EQ(keys("200#"), "not_allowed");
}

TEST_F(StarCodes, RecordingCodes) {
  set_extension(ext[1], col_mb_pin, "1234");
  EXPECT_EQ(dial("*98"), "pin");
  EXPECT_EQ(col(col_ivr_var2), "*98");
  EXPECT_EQ(keys("12"), "pin");
  EXPECT_EQ(keys("35"), "wrongpin");
  EXPECT_EQ(keys("1234"), "(gone)");  // the mailbox greeting (480 stand-in)

  domains.set(d1, col_mb_enter_pin, str("false"), false, false);
  call = new_call("s#2", ext[1]);
  set_extension(ext[1], col_personal_greetings, "1 3");
  struct {
    const char* number;
    const char* state;
    const char* request;
  } cases[] = {
      {"*98*3", "prerec", "personal_greetings 1+3 1"},
      {"*98*9", "prerec", "personal1"},
      {"*98*", "prerec", "personal1"},
      {"*98100*2", "prerec", "attendants 1 recordings/att2_"},
      {"*98100*7", "prerec", "wavfile"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dial(c.number, "s#2"), c.state) << c.number;
    EXPECT_NE(col(col_ivr_var1).find(c.request), std::string::npos)
        << c.number << ": " << col(col_ivr_var1);
  }
  dial("*98*2", "s#2");
  std::string expected = "extensions " + s(users.get(ext[1], col_id)) + " " +
                         s(personal_greeting_file(ext[1], str("2"))) +
                         " personal_greetings 1+2+3 1+3";
  EXPECT_EQ(col(col_ivr_var1), expected);

  dial("*98100*2", "s#2");
  EXPECT_EQ(col(col_ivr_var1),
            s(str::format("attendants %d recordings/att2_%d.wav wf2",
                          attendant_row, attendant_account)));
  int q = 0;
  int queue = add_queue("300", q);
  dial("*98300*7", "s#2");
  EXPECT_EQ(
      col(col_ivr_var1),
      s(str::format("acds %d recordings/acd7_%d.wav wavfile7", q, queue)));
  int h = 0;
  add_hunt("400", h);
  EXPECT_EQ(dial("*98400", "s#2"), "unavail");
  acds.set(q, col_admin, str("3*"), false, false);
  EXPECT_EQ(dial("*98300", "s#2"), "unavail");
  acds.set(q, col_admin, str("20?"), false, false);
  EXPECT_EQ(dial("*98300", "s#2"), "prerec");
  // Keys do not touch the request; the end of the prompts starts recording.
  std::string request = col(col_ivr_var1);
  keys("123#", "s#2");
  EXPECT_EQ(col(col_ivr_var1), request);
  bus.drain();
  bus.clear();
  for (int i = 0; i < 6 && col(col_ivr_state) == "prerec"; ++i)
    starcode_call(str("s#2")).on_media_end();
  EXPECT_EQ(col(col_ivr_state), "record");
  bus.drain();
  auto recording = bus.named("SetRecording");
  ASSERT_EQ(recording.size(), 1u);
  EXPECT_EQ(recording[0].child("ID"), "prompt");
  EXPECT_EQ(recording[0].child("RecordFile"),
            s(str::format("recordings/acd0_%d.wav", queue)));
  EXPECT_EQ(s(acds.get(q, col_wavfile0)),
            s(str::format("recordings/acd0_%d.wav", queue)));
  EXPECT_EQ(keys("*", "s#2"), "deleted");
  EXPECT_EQ(s(acds.get(q, col_wavfile0)), "");
  bus.drain();
  EXPECT_EQ(bus.named("DeleteFile").size(), 1u);
}

TEST_F(StarCodes, ThirdWrongPinEndsTheEntry) {
  set_extension(ext[1], col_mb_pin, "12");
  EXPECT_EQ(dial("*98"), "pin");
  EXPECT_EQ(keys("99"), "wrongpin");
  EXPECT_EQ(keys("98"), "wrongpin");
  EXPECT_EQ(keys("97"), "unavail");
}

}  // namespace
