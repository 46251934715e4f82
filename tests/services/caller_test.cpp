// The caller service: the row a started call writes, the ringing of its
// target, the answering fork that takes the call over, the forks that
// give up, and the keys of each mode.
#include "services/caller.h"

#include <gtest/gtest.h>

#include "../callcontrol/leg_fixture.h"
#include "callcontrol/calls.h"
#include "callcontrol/extension_settings.h"
#include "callcontrol/phrases.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "config/time_zones.h"
#include "features/entries.h"
#include "services/entries.h"

namespace {

// The fixture gives 202 (ext[2]) two registered phones, so a call that rings it forks into two
// legs. A test starts a call through a caller object, drains the bus to see the commands it
// posted, and reads the rows of the calls table to see the state left for the next event.
struct caller_service : leg_fixture {
  void SetUp() override {
    leg_fixture::SetUp();
    fill_service_entries();
    fill_feature_entries();
    // Each registration has its own Call-ID, reg1 and reg2, so they count as two phones of the
    // same account.
    for (int r : {1, 2}) {
      registrations.set(r, col_tuser, str(ext[2], 1), false, false);
      registrations.set(r, col_callid, str(("reg" + std::to_string(r)).c_str()),
                        false, false);
    }
    // A set audio language lets the tests see that a new service row, and later the fork that
    // takes it over, carry the language of the extension.
    set_extension(ext[1], col_lang_audio, "de");
  }
  // Keeps the order of the commands, so back() on the result is the last command of that name.
  static std::vector<bus_command> only(const std::vector<bus_command>& sent,
                                       const char* name) {
    std::vector<bus_command> out;
    for (const bus_command& c : sent)
      if (c.name == name) out.push_back(c);
    return out;
  }
  // A camp call of 201 ringing 202's two phones; returns its Call-ID.
  std::string ringing(const char* mode = "camp") {
    str id;
    {
      // The caller object lives in its own block and is gone before the bus is drained. Later
      // events build a new object from the Call-ID, so whatever must last has to be in the row.
      caller c = caller::create(ext[1], str("<sip:201@d1.example>"),
                                str("<sip:202@d1.example>"));
      id = c.call_id();
      // The two starts differ in what they leave in the row: the callback puts 201 in col_ivr_var4
      // and 800 in col_ivr_var5, the camp call puts its flag in col_ivr_var6. Their times are 20
      // and 30.
      if (std::string(mode) == "cb")
        c.start_callback(str("202"), str("800"), str("201"), str(), 20);
      else
        c.start_camp(str("202"), true, 30);
    }
    // The commands of the start are dropped here, so a test that counts commands afterwards sees
    // just those its own event caused.
    bus.drain();
    return t(id);
  }
  // A fork is tied to its service call by col_reference, which holds the Call-ID of the service
  // row. The service row itself has an empty reference and so is not in the result. After a
  // takeover the answering leg has lost its reference and is no longer found this way.
  std::vector<int> forks(const std::string& id) {
    std::vector<int> out;
    for (int r : calls.select(col_reference, str(id.c_str()), 100, 0, false))
      out.push_back(r);
    return out;
  }
  // The event names its leg by Call-ID, as read from the row at this moment, so it has to be built
  // before that row is deleted.
  call_event event_of(int leg, int code) {
    call_event e;
    e.call_id = calls.get(leg, col_id);
    e.code = code;
    return e;
  }
};

TEST_F(caller_service, create_writes_the_service_row) {
  str id;
  {
    caller c = caller::create(ext[1], str("<sip:201@d1.example>"),
                              str("<sip:202@d1.example>"));
    id = c.call_id();
  }
  // The row is looked up after the object is gone, which shows that it outlives the object that
  // created it.
  int row = calls.find(col_id, id);
  ASSERT_TRUE(row);
  EXPECT_EQ(col(row, col_type), "caller");
  // The row stores the account number here, not the dialled number 201.
  EXPECT_EQ(col(row, col_ivr_var1), std::to_string(ext[1]));
  EXPECT_EQ(col(row, col_domain), std::to_string(d1));
  // A new call starts with its own Call-ID as the CDR key; the takeover test overwrites it to see
  // the value move.
  EXPECT_EQ(col(row, col_cdr_callid), t(id));
  EXPECT_EQ(col(row, col_lang), "de");
  EXPECT_EQ(col(row, col_from), "<sip:201@d1.example>");
  EXPECT_EQ(col(row, col_to), "<sip:202@d1.example>");
  EXPECT_EQ(col(row, col_reference), "");

  // Building a caller for an unknown Call-ID must do no more than log at level 0. The log is
  // emptied first so the line can come from nowhere else.
  forget_log();
  { caller gone(str("nothing@h")); }
  EXPECT_TRUE(logged_at("Caller: Cannot find call nothing@h", 0));
}

TEST_F(caller_service, ringing_the_target) {
  std::string id;
  {
    // The display name on the To party makes the swap visible: it has to turn up in the From of
    // the legs.
    caller c = caller::create(ext[1], str("<sip:201@d1.example>"),
                              str("\"Bob\" <sip:202@d1.example>"));
    id = t(c.call_id());
    c.start_click_to_dial(str("202"), str("5551234"), str("note"), 20);
  }
  int row = calls.find(col_id, str(id.c_str()));
  // One StartDialog for each registered phone of 202.
  auto legs = only(bus.drain(), "StartDialog");
  ASSERT_EQ(legs.size(), 2u);
  for (const bus_command& c : legs) {
    // The parties as the phone should see them: the far number calls.
    EXPECT_EQ(c.child("From"), "\"Bob\" <sip:202@d1.example>");
    EXPECT_EQ(c.child("To"), "<sip:201@d1.example>");
    EXPECT_EQ(c.child("AnalyseDTMF"), "true");
    // The legs point back to the service call, which is how an answer or a rejection finds its way
    // to it.
    EXPECT_EQ(c.child("OtherSide"), id);
  }
  EXPECT_EQ(col(row, col_ivr_state), "c2d");
  // The ringing time stays in the row as text, because the object that was given it is gone by the
  // time a phone answers.
  EXPECT_EQ(col(row, col_ivr_var2), "20");
  EXPECT_EQ(col(row, col_ivr_var5), "5551234");
  // Each leg gets the account number, a space and the note passed to the start call.
  for (int leg : forks(id))
    EXPECT_EQ(col(leg, col_tapi), std::to_string(ext[1]) + " note");

  // A target without phones: the call ends at once with 487, no leg.
  std::string failed;
  {
    // 203 has no registration, so there is nothing to ring.
    caller c = caller::create(ext[1], str("<sip:203@d1.example>"),
                              str("<sip:201@d1.example>"));
    failed = t(c.call_id());
    c.start_click_to_dial(str("203"), str("202"), str(), 20);
  }
  auto sent = bus.drain();
  EXPECT_TRUE(only(sent, "StartDialog").empty());
  ASSERT_FALSE(only(sent, "SetDialogState").empty());
  // Taking the last state command leaves room for others before it; the call must end on 487.
  EXPECT_EQ(only(sent, "SetDialogState").back().child("StateCode"), "487");
  EXPECT_FALSE(calls.find(col_id, str(failed.c_str())));
  // The Call-ID must have been issued, otherwise the failed lookup above would prove nothing.
  EXPECT_FALSE(failed.empty());
}

TEST_F(caller_service, the_answering_fork_takes_the_call_over) {
  std::string id = ringing();
  int row = calls.find(col_id, str(id.c_str()));
  // A value that differs from the Call-ID shows that the field is copied to the fork and not made
  // anew.
  calls.set(row, col_cdr_callid, str("cdr-1"), false, false);
  auto legs = forks(id);
  ASSERT_EQ(legs.size(), 2u);
  // The second leg answers, so picking the first fork in the table instead of the one in the event
  // would fail the test.
  int answering = legs[1], other = legs[0];
  std::string answering_key = col(answering, col_id);
  { caller(str(id.c_str())).on_response(event_of(answering, 200)); }
  auto sent = bus.drain();
  // Exactly three commands in a fixed order: the losing fork is ended with 1487, the timeout is
  // armed on the answering leg, and then that leg is answered with 200 and its prompts.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].name, "SetDialogState");
  EXPECT_EQ(sent[0].child("CallID"), col(other, col_id));
  EXPECT_EQ(sent[0].child("StateCode"), "1487");
  EXPECT_EQ(sent[1].name, "SetDialogTimeout");
  EXPECT_EQ(sent[1].child("CallID"), answering_key);
  // The 30 seconds given to start_camp are posted in milliseconds: 30 * 1000 = 30000.
  EXPECT_EQ(sent[1].child("Expires"), "30000");
  EXPECT_EQ(sent[1].child("Arg1"), "camp");
  EXPECT_EQ(sent[2].child("CallID"), answering_key);
  EXPECT_EQ(sent[2].child("PlayLoop"), "true");
  // The camp prompt loops and asks for no alert; the callback test below expects the opposite
  // alert setting.
  EXPECT_EQ(sent[2].child("PlayAlert"), "false");
  EXPECT_EQ(sent[2].child("AnalyseDTMF"), "true");
  EXPECT_EQ(sent[2].child("StateCode"), "200");
  EXPECT_NE(sent[2].child("PlayFile").find("aa_now_available.wav"),
            std::string::npos);

  // The service row is deleted and the answering leg becomes the caller row. Its reference must be
  // cleared, and mode, variables, CDR key and language must have moved over, since later keys and
  // timeouts arrive under the Call-ID of the leg.
  EXPECT_FALSE(calls.row_exists(row));
  EXPECT_EQ(col(answering, col_reference), "");
  EXPECT_EQ(col(answering, col_type), "caller");
  EXPECT_EQ(col(answering, col_ivr_state), "camp");
  EXPECT_EQ(col(answering, col_ivr_var1), std::to_string(ext[1]));
  EXPECT_EQ(col(answering, col_ivr_var2), "30");
  EXPECT_EQ(col(answering, col_ivr_var6), "true");
  EXPECT_EQ(col(answering, col_cdr_callid), "cdr-1");
  EXPECT_EQ(col(answering, col_lang), "de");
}

TEST_F(caller_service, callback_answer_plays_with_an_end_report) {
  std::string id = ringing("cb");
  // Either fork will do here, as the test looks at the mode and not at the choice of leg.
  int answering = forks(id)[0];
  { caller(str(id.c_str())).on_response(event_of(answering, 200)); }
  auto states = only(bus.drain(), "SetDialogState");
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.back().child("PlayAlert"), "true");
  // The values of start_callback have to survive the takeover, as the callback continues from the
  // row of the leg.
  EXPECT_EQ(col(answering, col_ivr_var4), "201");
  EXPECT_EQ(col(answering, col_ivr_var5), "800");
}

TEST_F(caller_service, only_the_last_fork_to_reject_ends_the_call) {
  std::string id = ringing();
  int row = calls.find(col_id, str(id.c_str()));
  auto legs = forks(id);
  // The log is emptied so the next two checks tell the first rejection from the second.
  forget_log();
  { caller(str(id.c_str())).on_reject(486, event_of(legs[0], 486), str()); }
  // One fork still rings after the first 486, so the service row stays and nothing is logged.
  EXPECT_TRUE(calls.row_exists(row));
  EXPECT_FALSE(logged("Caller: Called party rejected"));
  calls.delete_row(legs[0]);  // call control ends the rejecting leg
  { caller(str(id.c_str())).on_reject(480, event_of(legs[1], 480), str()); }
  // With the first leg deleted, the fork that now rejects is the last one. The call is logged as
  // rejected, and both the service row and the remaining leg go.
  EXPECT_TRUE(logged_at("Caller: Called party rejected", 6));
  EXPECT_FALSE(calls.row_exists(row));
  EXPECT_TRUE(forks(id).empty());
}

TEST_F(caller_service, prompts_by_mode) {
  // One plain leg serves for all modes; the loop changes just col_ivr_state. The variables set
  // here are read or ignored as the mode requires.
  int row = leg("p@h", "", 0, d1);
  calls.set(row, col_ivr_var1, str(ext[1], 1), false, false);
  calls.set(row, col_ivr_var5, str("5551234"), false, false);
  calls.set(row, col_lang, str("en"), false, false);
  int hour = 0, minute = 0;
  local_hour_minute(account_time_zone(ext[1]), hour, minute);
  // An offset of 0 gives the current time in the zone of the account, spoken in the language set
  // on the row.
  str now = say_time(clock_text_after(hour, minute, 0), str("en"));
  // Numbers are spelled digit by digit: camp reads the extension behind col_ivr_var1, 201, as
  // bi_2, bi_0, bi_1, while c2d reads 5551234 from col_ivr_var5. Mode c2d2 has no prompts at all,
  // so its list is empty.
  struct {
    const char* mode;
    std::string list;
  } cases[] = {
      {"camp",
       "$a/aa_extension.wav $a/bi_2.wav $a/bi_0.wav $a/bi_1.wav "
       "$a/aa_now_available.wav space50"},
      {"mwi", "$a/mb_your_mailbox.wav space50"},
      {"c2d",
       "$a/aa_clickdial.wav $a/bi_5.wav $a/bi_5.wav $a/bi_5.wav "
       "space10 $a/bi_1.wav $a/bi_2.wav $a/bi_3.wav $a/bi_4.wav "
       "$a/bi_press_1.wav space50"},
      {"c2c", "$a/co_welcome_conference.wav $a/co_join.wav space50"},
      {"cb", "space20"},
      {"wakeup", "$a/wk_call.wav space10 $a/wk_curr_time.wav " + t(now) +
                     " space10 $a/wk_snooze.wav $a/bi_press_1.wav space50"},
      {"c2d2", ""},
  };
  for (const auto& c : cases) {
    calls.set(row, col_ivr_state, str(c.mode), false, false);
    caller k(str("p@h"));
    EXPECT_EQ(t(k.prompt_files()), c.list) << c.mode;
  }
}

TEST_F(caller_service, snooze_clock) {
  // Minutes carry into the hour and hours wrap at midnight, with no leading zeros: 10:57 plus 5 is
  // 11:02, written 11:2, and 23:58 plus 5 is 0:03, written 0:3.
  EXPECT_EQ(t(clock_text_after(10, 57, 5)), "11:2");
  EXPECT_EQ(t(clock_text_after(23, 58, 5)), "0:3");
  EXPECT_EQ(t(clock_text_after(9, 5, 0)), "9:5");
}

TEST_F(caller_service, keys_by_mode) {
  struct {
    const char* mode;
    const char* key;
    const char* type_after;  // empty: the row is gone; null: not checked
    const char* stand_in;    // a line that shows where the call went
  } cases[] = {
      {"camp", "2", "", nullptr},
      {"camp", "5", "caller", nullptr},
      {"mwi", "1", nullptr, "mailbox::start: k@h 1"},
      {"cb", "7", "extcall", nullptr},
      {"wakeup", "1", "", nullptr},
      {"c2d", "9", "caller", nullptr},
      {"camp", "12", "caller", nullptr},
  };
  for (const auto& c : cases) {
    // Keys can delete the row or change its type, so each case starts from an empty table and a
    // newly filled row.
    calls.clear();
    int row = leg("k@h", "", 0, d1);
    calls.set(row, col_type, str("caller"), false, false);
    calls.set(row, col_ivr_state, str(c.mode), false, false);
    calls.set(row, col_ivr_var1, str(ext[1], 1), false, false);
    // The callback case needs both of these: an account in col_ivr_var4 and the calling card
    // account in col_ivr_var5. The other modes get them as well, with no effect on what is
    // expected.
    calls.set(row, col_ivr_var4, str(ext[1], 1), false, false);
    calls.set(row, col_ivr_var5, str(card_account, 1), false, false);
    forget_log();
    { caller(str("k@h")).on_dtmf(str(c.key)); }
    auto sent = bus.drain();
    std::string label = std::string(c.mode) + " " + c.key;
    // More than one character is not a key: "12" is logged as unknown, leaves the row alone and
    // does not clear the timeout.
    bool two = std::string(c.key).size() != 1;
    // The external-call dialogue clears the timers once more.
    bool dialogue = c.type_after && std::string(c.type_after) == "extcall";
    // So "12" expects 0 clears, callback 2, and every other case 1, even camp with 5, a key that
    // leaves the type as it was.
    size_t clears = two ? 0u : dialogue ? 2u : 1u;
    EXPECT_EQ(only(sent, "ClearDialogTimeout").size(), clears) << label;
    if (dialogue) EXPECT_EQ(col(row, col_ivr_state), "numw") << label;
    if (two) EXPECT_TRUE(logged_at("Caller: Received unknown DTMF 12", 0));
    if (!c.type_after) {
    } else if (!*c.type_after) {
      EXPECT_FALSE(calls.row_exists(row)) << label;
    } else {
      EXPECT_EQ(col(row, col_type), c.type_after) << label;
    }
    if (c.stand_in) {
      std::string line = c.stand_in;
      auto lines = stand_ins(line.substr(0, line.find(':')));
      ASSERT_EQ(lines.size(), 1u) << label;
      EXPECT_EQ(lines[0], line) << label;
    }
  }
  // The wake-up snooze books the next call five minutes on.
  int hour = 0, minute = 0;
  local_hour_minute(account_time_zone(ext[1]), hour, minute);
  str expect = clock_text_after(hour, minute, 5);
  EXPECT_EQ(get_extension_setting(ext[1], col_wakeup).to_int(),
            expect.to_int());
}

TEST_F(caller_service, camp_key_one_hands_the_call_to_the_attendant) {
  // The row is built by hand in the state a takeover leaves behind: type caller, mode camp, and
  // the camp flag in col_ivr_var6.
  int row = leg("k@h", "", 0, d1);
  calls.set(row, col_type, str("caller"), false, false);
  calls.set(row, col_ivr_state, str("camp"), false, false);
  calls.set(row, col_ivr_var1, str(ext[2], 1), false, false);
  calls.set(row, col_ivr_var6, str("true"), false, false);
  calls.set(row, col_from, str("<sip:202@d1.example>"), false, false);
  calls.set(row, col_to, str("<sip:201@d1.example>"), false, false);
  { caller(str("k@h")).on_dtmf(str("1")); }
  auto sent = bus.drain();
  // The same row goes on under another service; no new call is created for the person who pressed
  // the key.
  EXPECT_EQ(col(row, col_type), "attendant");
  // The parties swapped: the waiting extension now calls the free one.
  EXPECT_EQ(col(row, col_from).rfind("<sip:201@d1.example>", 0), 0u);
  // Two legs, one for each phone registered by the fixture.
  EXPECT_EQ(only(sent, "StartDialog").size(), 2u);  // 202's phones ring
}

TEST_F(caller_service, timeout_hangs_up) {
  // No mode is set, so hanging up on a timeout must not depend on one.
  int row = leg("k@h", "", 0, d1);
  calls.set(row, col_type, str("caller"), false, false);
  forget_log();
  { caller(str("k@h")).on_timeout(); }
  EXPECT_TRUE(logged_at("Caller: No answer from called party, hanging up", 6));
  EXPECT_FALSE(calls.row_exists(row));
  auto states = only(bus.drain(), "SetDialogState");
  ASSERT_FALSE(states.empty());
  // The call ends with 487, the same code as for a target without phones.
  EXPECT_EQ(states.back().child("StateCode"), "487");
}

}  // namespace
