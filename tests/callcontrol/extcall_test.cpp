// The external-call service: its object's loading and writing back, its
// states, a direct dial-out from the first command to the hang-up, the
// failure handling with failover and alternatives, timers and the
// calling-card starts.
#include "callcontrol/extcall.h"

#include <climits>

#include "callcontrol/call_events.h"
#include "callcontrol/dial_plan.h"
#include "leg_fixture.h"

namespace {

// Runs the service on a calling leg of extension 201 and plays the other side by hand: dial starts
// it, response delivers what the outgoing leg answers, and timers and ends of prompts are passed
// in as events. An extcall object loads its fields from the call's row when it is made and writes
// changes back when it is destroyed. Tests therefore keep it in an inner scope or as a temporary
// before they read the row. The plan from SetUp has no entries, so a test that expects an outgoing
// leg must add them before dialling.
struct extcall_test : leg_fixture {
  int plan = 0;
  int caller = 0;
  const char* key = "a@h#1";
  void SetUp() override {
    leg_fixture::SetUp();
    forget_dial_entry_verdicts();
    plan = dial_plan.new_row(false);
    dial_plan.set(plan, col_name, text("office"), true, false);
    domains.set(d1, col_default_dialplan, str(plan, 1), true, false);
    trunks.set(t1, col_reg_registrar, text("gw1.example"), true, false);
    trunks.set(t2, col_reg_registrar, text("gw2.example"), true, false);
    // Puts the second trunk into the caller's domain as well, where the failover cases expect to
    // reach it after the first.
    trunks.set(t2, col_domain, str(d1, 1), true, false);
    make_caller();
  }
  // The calling leg of 201, handed to the service.
  void make_caller() {
    // Adds a row without removing an earlier one of the same id. A test that runs several rounds
    // clears calls first, unless the service has already deleted the caller.
    caller = leg(key, "", ext[1], d1);
    calls.set(caller, col_from, text("\"Ann\" <sip:201@d1.example>;tag=f1"),
              false, false);
    calls.set(caller, col_to, text("<sip:912125551234@d1.example>"), false,
              false);
    calls.set(caller, col_type, text("extcall"), false, false);
    // The owner is an extension here, not the card account. Tests of the calling card overwrite
    // this column afterwards.
    calls.set(caller, col_ivr_user, str(ext[1], 1), true, false);
  }
  void TearDown() override {
    forget_dial_entry_verdicts();
    leg_fixture::TearDown();
  }
  // Preference is the order of trying: an entry with 10 is used before one with 20, and failover
  // moves on to the higher number.
  void entry(const char* preference, int trunk, const char* pattern,
             const char* replacement) {
    int e = dial_plan_entry.new_row(false);
    dial_plan_entry.set(e, col_id, str(plan, 1), false, false);
    dial_plan_entry.set(e, col_preference, text(preference), false, false);
    dial_plan_entry.set(e, col_trunk, str(trunk, 1), false, false);
    dial_plan_entry.set(e, col_pattern, text(pattern), false, false);
    dial_plan_entry.set(e, col_replacement, text(replacement), true, false);
  }
  // The outgoing legs of the call, ascending.
  std::vector<int> legs() {
    // An outgoing leg is tied to its caller by col_reference, which holds the caller's call id.
    std::vector<int> out;
    for (int r : calls.select(col_reference, str(key), table::all, 0, false))
      out.push_back(r);
    return out;
  }
  // Returns everything queued since the last drain, not only the effect of this response. If dial
  // was not drained before, its StartDialog is in the list too.
  std::vector<bus_command> response(int leg, int code, const char* reason,
                                    bool sdp = false) {
    call_event e;
    e.call_id = calls.get(leg, col_id);
    e.code = code;
    e.explanation = str(reason);
    e.method = str("INVITE");
    e.has_sdp = sdp;
    handle_call_response(e);
    return bus.drain();
  }
  // The last command of that name (for that CallID when one is given).
  const bus_command* last(const std::vector<bus_command>& sent,
                          const std::string& name,
                          const std::string& call_id = "") {
    for (auto it = sent.rbegin(); it != sent.rend(); ++it)
      if (it->name == name &&
          (call_id.empty() || it->child("CallID") == call_id))
        return &*it;
    return nullptr;
  }
  void dial(const char* destination) {
    // The temporary object is destroyed at the end of this statement, so the row is up to date
    // when dial returns. An empty destination starts the spoken dialogue instead of a call.
    extcall(str(key)).start_card(str(destination));
  }
};

TEST_F(extcall_test, object_writes_back_only_what_changed) {
  calls.set(caller, col_ivr_var3, text("5551"), false, false);
  // The leading zeros show whether the column is rewritten. It loads as the number 7, so writing
  // it back without need would turn "007" into "7".
  calls.set(caller, col_ivr_var4, text("007"), true, false);
  std::string before = t(calls.row_file_text(caller));
  { extcall same{str(key)}; }
  EXPECT_EQ(t(calls.row_file_text(caller)), before);
  {
    extcall x{str(key)};
    EXPECT_EQ(x.preference, 7);
    EXPECT_TRUE(x.alternatives.empty());
    // Only the alternatives change. The row must then hold the number, one space and the
    // alternatives with their double space kept, while the preference still reads "007".
    x.alternatives = str("5552  5553");
  }
  EXPECT_EQ(col(caller, col_ivr_var3), "5551 5552  5553");
  EXPECT_EQ(col(caller, col_ivr_var4), "007");
  {
    extcall x{str(key)};
    // Loading splits var3 at its first space: 5551 is the number and the rest stays one string.
    EXPECT_EQ(t(x.number), "5551");
    EXPECT_EQ(t(x.alternatives), "5552  5553");
    x.preference = 8;
    x.state = str("num");
    // The row goes while the object still has unsaved changes. Its destructor must not bring the
    // row back.
    calls.delete_row(caller);
  }
  EXPECT_FALSE(calls.row_exists(caller));
  forget_log();
  { extcall gone{str("x@y#1")}; }
  EXPECT_TRUE(logged_at("Extcall: Cannot find call x@y#1", 0));
}

// Each state is entered once by an unanswered caller and once by an answered one. Tones repeat
// until the state changes, while spoken prompts play once. The last column is the statistic that
// the time in this state counts towards: waiting before an answer is dr in noise but dw in
// wait_server, although both play the same file.
TEST_F(extcall_test, states_prompts_and_codes) {
  const struct {
    const char* state;
    const char* file;  // the first item played
    bool loop;
    const char* stat;
  } cases[] = {
      {"noise", "noise.wav", true, "dr"},
      {"ringing1", "ringback.wav", true, "dr"},
      {"wait_server", "noise.wav", true, "dw"},
      {"notallowed", "ex_permission.wav", false, "dw"},
      {"enter_extension", "ex_enter_extension_number.wav", false, "dw"},
      {"enter_pin", "ex_enter_access_code.wav", false, "dw"},
      {"num", "ex_enter_number.wav", false, "dw"},
      {"numw", "ex_enter_number.wav", false, "dw"},
      {"busy", "busy.wav", false, "dw"},
      {"disconnected", "ex_disconnected.wav", false, "dw"},
      {"cb2", "mb_enter_callback_number.wav", false, "dw"},
  };
  for (bool active : {false, true}) {
    calls.set(caller, col_state, text(active ? "connected" : "alerting"), false,
              false);
    for (auto& c : cases) {
      bus.drain();
      {
        // The scope ends before the checks, so the statistic is already in the row when it is read
        // below.
        extcall x{str(key)};
        x.set_state(str(c.state));
      }
      auto sent = bus.drain();
      const bus_command* play = last(sent, "SetDialogState");
      ASSERT_NE(play, nullptr) << c.state;
      EXPECT_NE(play->child("PlayFile").find(c.file), std::string::npos)
          << c.state << " " << play->child("PlayFile");
      EXPECT_EQ(play->child("PlayLoop"), c.loop ? "true" : "false") << c.state;
      EXPECT_EQ(play->child("PlayAlert"), c.loop ? "false" : "true") << c.state;
      // An unanswered caller hears the prompt as early media under 183, which must not answer the
      // call. An answered one gets 200.
      EXPECT_EQ(play->child("StateCode"), active ? "200" : "183") << c.state;
      EXPECT_EQ(play->child("StateReason"), active ? "Ok" : "Ringing");
      EXPECT_EQ(col(caller, col_st), c.stat) << c.state;
    }
  }
  forget_log();
  { extcall(str(key)).set_state(str("nowhere")); }
  EXPECT_TRUE(logged_at("Extcall: Illegal state nowhere", 0));
}

TEST_F(extcall_test, callback_offer_speaks_only_a_speakable_number) {
  for (const char* from : {"<sip:2125550177@x>", "<sip:anna@x>"}) {
    calls.set(caller, col_from, text(from), false, false);
    extcall x{str(key)};
    str list = x.prompt_files(str("cb1"));
    bool spoken = t(list).find("mb_use_caller_id.wav") != std::string::npos;
    // The number 2125550177 can be read out and is offered for the callback. The name anna cannot,
    // so only the choice of another number remains.
    EXPECT_EQ(spoken, std::string(from).find("anna") == std::string::npos)
        << from;
    EXPECT_NE(t(list).find("mb_use_other_caller_id.wav"), std::string::npos);
  }
}

// 201 dials out: noise, 180 without SDP gives ringback, 183 with SDP joins
// the early media, 200 connects, a later 180 changes nothing, the hang-up
// closes the statistics.
TEST_F(extcall_test, direct_dial_out_road) {
  // The leading 9 belongs to the pattern and is not sent. 912125551234 becomes 12125551234, and
  // the trunk's style then drops the 1.
  entry("10", t1, "9*", "");
  dial("sip:912125551234@d1.example");
  auto sent = bus.drain();
  const bus_command* start = last(sent, "StartDialog");
  ASSERT_NE(start, nullptr);
  // The trunk's style (by its domain's country) differs from the global
  // form: the national number.
  EXPECT_EQ(start->child("URI"), "sip:2125551234@gw1.example;user=phone");
  EXPECT_EQ(start->child("Trunk"), std::to_string(t1));
  EXPECT_EQ(start->child("OtherSide"), key);
  EXPECT_EQ(col(caller, col_ivr_state), "noise");
  // The preference of the entry in use is kept in the row, so that a failure knows where to go on
  // in the plan.
  EXPECT_EQ(col(caller, col_ivr_var4), "10");
  ASSERT_EQ(legs().size(), 1u);
  int out = legs()[0];
  EXPECT_EQ(col(out, col_trunk), std::to_string(t1));
  EXPECT_EQ(col(out, col_rc), std::to_string(ext[1]));
  // The leg's own records keep the number as it was dialled, with the 9, and not the form sent to
  // the trunk.
  EXPECT_EQ(col(out, col_rf), "912125551234");
  EXPECT_EQ(col(out, col_cdr_callid), key);
  EXPECT_EQ(col(out, col_cdr_dest), "912125551234");
  EXPECT_EQ(col(out, col_domain), std::to_string(d1));
  EXPECT_EQ(col(out, col_rp), "");

  // Ringing on the outgoing side must not answer the caller, who stays in alerting and hears the
  // tone.
  sent = response(out, 180, "Ringing");
  EXPECT_EQ(col(caller, col_ivr_state), "ringing1");
  EXPECT_EQ(col(caller, col_state), "alerting");
  const bus_command* ring = last(sent, "SetDialogState");
  ASSERT_NE(ring, nullptr);
  EXPECT_NE(ring->child("PlayFile").find("ringback.wav"), std::string::npos);

  sent = response(out, 183, "Session Progress", true);
  EXPECT_EQ(col(caller, col_ivr_state), "ringing2");
  // Guards the indexes below, since subtracting three from a smaller unsigned size would wrap
  // around. Counting from the end allows other commands before these three: accept the outgoing
  // leg, give the caller 183, and only then join the two.
  ASSERT_GE(sent.size(), 3u);
  std::string out_key = col(out, col_id);
  EXPECT_EQ(sent[sent.size() - 3].child("CallID"), out_key);
  EXPECT_EQ(sent[sent.size() - 3].child("StateCode"), "200");
  EXPECT_EQ(sent[sent.size() - 2].child("CallID"), key);
  EXPECT_EQ(sent[sent.size() - 2].child("StateCode"), "183");
  EXPECT_EQ(sent[sent.size() - 2].child("StateReason"), "Session Progress");
  EXPECT_EQ(sent.back().name, "ConnectCalls");

  response(out, 200, "OK");
  EXPECT_EQ(col(caller, col_ivr_state), "connected");
  EXPECT_EQ(col(caller, col_state), "connected");
  EXPECT_EQ(col(caller, col_st), "dt");
  // A late 180 must not pull an answered call back to ringing or start a tone over the
  // conversation.
  sent = response(out, 180, "Ringing");
  EXPECT_EQ(col(caller, col_ivr_state), "connected");
  EXPECT_EQ(last(sent, "SetDialogState"), nullptr);
}

TEST_F(extcall_test, failures_fail_over_then_end_the_caller) {
  // The mode of the trunk that failed decides. With only_5xx a 503 moves on but a 486 does not,
  // while always moves on even when the number is busy.
  const struct {
    const char* mode;
    int code;
    const char* reason;
    bool second_trunk;  // a leg on T2 follows
    const char* end;    // the caller's end code, when it ends
  } cases[] = {
      {"only_5xx", 503, "Service Unavailable", true, ""},
      {"only_5xx", 486, "Busy Here", false, "486"},
      {"never", 404, "Nope", false, "404"},
      {"always", 486, "Busy Here", true, ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // The last round leaves legs and plan entries behind. Without clearing, entries would pile up
    // and the count of one leg would fail.
    calls.clear();
    dial_plan_entry.clear();
    make_caller();
    entry("10", t1, "9*", "");
    entry("20", t2, "9*", "");
    trunks.set(t1, col_failover, text(c.mode), true, false);
    dial("sip:95551234@d1.example");
    ASSERT_EQ(legs().size(), 1u);
    auto sent = response(legs()[0], c.code, c.reason);
    if (c.second_trunk) {
      // The list also holds the first attempt's StartDialog, as dial was not drained. Taking the
      // last one is what tells a failover from the first try.
      const bus_command* start = last(sent, "StartDialog");
      ASSERT_NE(start, nullptr);
      EXPECT_EQ(start->child("Trunk"), std::to_string(t2));
      EXPECT_EQ(col(caller, col_ivr_var4), "20");
    } else {
      // Without failover the unanswered caller is ended with the code and reason of the outgoing
      // side, unchanged.
      EXPECT_FALSE(calls.row_exists(caller));
      const bus_command* end = last(sent, "SetDialogState", key);
      ASSERT_NE(end, nullptr);
      EXPECT_EQ(end->child("StateCode"), c.end);
      EXPECT_EQ(end->child("StateReason"), c.reason);
    }
  }
}

TEST_F(extcall_test, no_later_entry_takes_the_first_alternative) {
  entry("10", t1, "9*", "");
  trunks.set(t1, col_failover, text("always"), true, false);
  dial("sip:95551234@d1.example");
  // The plan has no entry after 10, so the failure drops the current number and starts again with
  // 95559999 at the first entry. That sends 5559999, again without the 9.
  calls.set(caller, col_ivr_var3, text("95551234 95559999"), true, false);
  auto sent = response(legs()[0], 503, "Service Unavailable");
  const bus_command* start = last(sent, "StartDialog");
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->child("URI"), "sip:5559999@gw1.example;user=phone");
  EXPECT_EQ(col(caller, col_ivr_var3), "95559999");
}

TEST_F(extcall_test, answered_caller_hears_busy_or_error) {
  entry("10", t1, "9*", "");
  for (int code : {486, 404}) {
    calls.clear();
    make_caller();
    // The caller must be answered before dialling. A failure code can no longer refuse such a
    // call, so the service plays a prompt: busy for 486, error for the other code.
    calls.set(caller, col_state, text("connected"), true, false);
    dial("sip:95551234@d1.example");
    response(legs()[0], code, "x");
    EXPECT_EQ(col(caller, col_ivr_state), code == 486 ? "busy" : "error");
  }
}

TEST_F(extcall_test, refused_numbers) {
  // No entry at all: not found for a caller not yet answered, "notallowed"
  // for an answered one.
  dial("sip:95551234@d1.example");
  auto sent = bus.drain();
  EXPECT_FALSE(calls.row_exists(caller));
  ASSERT_NE(last(sent, "SetDialogState"), nullptr);
  EXPECT_EQ(last(sent, "SetDialogState")->child("StateCode"), "404");
  // The refusal deleted the caller's row, so the second half needs a new one.
  make_caller();
  calls.set(caller, col_state, text("connected"), true, false);
  dial("sip:95551234@d1.example");
  EXPECT_EQ(col(caller, col_ivr_state), "notallowed");
}

TEST_F(extcall_test, max_duration_hangs_up_through_disconnected) {
  entry("10", t1, "9*", "");
  dial("sip:95551234@d1.example");
  // The limit is in seconds and the timer in milliseconds, so 600 becomes 600000. It has to be in
  // the row before the 200 arrives, because the timer is armed on the answer.
  calls.set(caller, col_ivr_var5, text("600"), true, false);
  auto sent = response(legs()[0], 200, "OK");
  // Armed after the join has cleared the caller's timers.
  bool armed = false;
  for (const auto& m : sent) {
    // A clear after the timer was set would remove it again, so it resets the flag. Only a timer
    // set after the last clear counts.
    if (m.name == "ClearDialogTimeout" && m.child("CallID") == key)
      armed = false;
    armed |= m.name == "SetDialogTimeout" && m.child("Arg1") == "hang-up" &&
             m.child("Expires") == "600000";
  }
  EXPECT_TRUE(armed);
  forget_log();
  timeout_info info;
  info.call_id = str(key);
  info.timer_name = str("hang-up");
  handle_timeout(info);
  sent = bus.drain();
  EXPECT_TRUE(logged_at("Trunk: Disconnect timeout", 5));
  // The outgoing leg is gone at once, but the caller's row stays until the prompt has been played.
  EXPECT_TRUE(legs().empty());
  EXPECT_EQ(col(caller, col_ivr_state), "disconnected");
  // The list plays out item by item, then the whole call ends.
  for (int i = 0; i < 3 && calls.row_exists(caller); i++)
    handle_media_eof(str(key));
  EXPECT_FALSE(calls.row_exists(caller));
  forget_log();
  make_caller();
  // Any other name goes a different way and is logged as the hang-up reason.
  info.timer_name = str("other");
  handle_timeout(info);
  EXPECT_TRUE(logged_at("Hangup reason: other", 0));
}

// What the caller has to key depends on how much is known. An unknown number is asked for the
// account, a known cell number only for the PIN, and with a trusted caller ID not even for that.
// With callbacks on, the call is not answered while the account is asked for, so its state stays
// empty.
TEST_F(extcall_test, calling_card_starts) {
  int card = users.get(card_account, col_id).to_int();
  const struct {
    const char* callback;
    const char* trust;
    bool from_cell;
    const char* state;
    const char* call_state;
  } cases[] = {
      {"", "", false, "enter_extension", "connected"},
      {"true", "", false, "enter_extension", ""},
      {"", "", true, "enter_pin", "connected"},
      {"", "true", true, "numw", "connected"},
  };
  // The cell number is stored with +1 while the From header lacks it. The two must still be taken
  // for the same number, which gives the login 202.
  set_extension(ext[2], col_cell, "+12125550177");
  set_extension(ext[2], col_mb_pin, "4711");
  for (auto& c : cases) {
    calls.clear();
    make_caller();
    calls.set(caller, col_ivr_user, str(card_account, 1), false, false);
    // A card caller is not an extension, so the value set by make_caller has to go.
    calls.set(caller, col_extension, str::null, false, false);
    if (c.from_cell)
      calls.set(caller, col_from, text("<sip:2125550177@d1.example>"), false,
                false);
    callingcards.set(card, col_callback, text(c.callback), false, false);
    domains.set(d1, col_trust_callerid, text(c.trust), false, false);
    dial("");
    EXPECT_EQ(col(caller, col_ivr_state), c.state) << c.state;
    EXPECT_EQ(col(caller, col_state), c.call_state) << c.state;
    if (c.from_cell) EXPECT_EQ(col(caller, col_ivr_var1), "202");
    if (std::string(c.state) == "enter_pin")
      EXPECT_EQ(col(caller, col_ivr_var2), "4711");
  }
  // An extension's own dialogue asks for the number at once.
  calls.clear();
  make_caller();
  dial("");
  EXPECT_EQ(col(caller, col_ivr_state), "numw");
}

TEST_F(extcall_test, calling_card_server_without_a_client_fails_at_once) {
  // With a calling-card server set for the domain, the number is put to the server before it is
  // dialled. The plan entry is there to show that a failed request does not fall through to a
  // direct call.
  domains.set(d1, col_soap_extcall, text("http://127.0.0.1:1/cc"), true, false);
  entry("10", t1, "9*", "");
  dial("sip:95551234@d1.example");
  auto sent = bus.drain();
  EXPECT_EQ(last(sent, "StartDialog"), nullptr);
  EXPECT_EQ(col(caller, col_ivr_state), "id_not_exist");
}

TEST_F(extcall_test, internal_card_number_goes_to_routing) {
  int card = users.get(card_account, col_id).to_int();
  // With this switch on the card, a number that is an account of the domain is dialled inside.
  callingcards.set(card, col_intern, text("true"), true, false);
  calls.set(caller, col_ivr_user, str(card_account, 1), true, false);
  forget_log();
  {
    extcall x{str(key)};
    x.dial_number(str("203"), str::null);
  }
  EXPECT_TRUE(logged_at("Extcall: Dialling internal account 203", 7));
  // An account number such as 203 must not be handed back to the external-call service.
  EXPECT_TRUE(stand_ins("extcall::start").empty());
}

}  // namespace
