// The external-call service's key input without a calling-card server: the
// account number and PIN, the number with speed dial and automatic
// dialling, callbacks, the redial sequence, and the bad keys.
#include <climits>

#include "callcontrol/call_events.h"
#include "callcontrol/dial_plan.h"
#include "callcontrol/extcall.h"
#include "foundation/clock.h"
#include "foundation/guess_wait.h"
#include "leg_fixture.h"

namespace {

// Drives one calling leg through its dialogue by feeding single keys to handle_dtmf and reading
// the new state, the collected digits and the queued bus commands. A test puts the leg into a
// state with in_state, which writes the state straight into the call's row instead of playing the
// dialogue up to it, and then presses keys. The helpers share the row in caller and the call id in
// key, so a test that wants another call must change key before in_state. SetUp gives the domain a
// plan with one entry on one trunk, through which the numbers in these tests go out.
struct extcall_keys : leg_fixture {
  int plan = 0;
  int caller = 0;
  int card = 0;
  std::string key = "k@h#1";
  void SetUp() override {
    leg_fixture::SetUp();
    // Entry verdicts and wrong-PIN counts outlive the call rows, so they are cleared before and
    // after each test. Otherwise wrong PINs for 202 in one test could make the right PIN wait in
    // the next.
    forget_dial_entry_verdicts();
    extcall_forget_wrong_pins();
    plan = dial_plan.new_row(false);
    dial_plan.set(plan, col_name, text("office"), true, false);
    // The domain refers to the plan by its row number written as text, and the entry below names
    // the same plan through col_id.
    domains.set(d1, col_default_dialplan, str(plan, 1), true, false);
    trunks.set(t1, col_reg_registrar, text("gw1.example"), true, false);
    int e = dial_plan_entry.new_row(false);
    dial_plan_entry.set(e, col_id, str(plan, 1), false, false);
    dial_plan_entry.set(e, col_preference, text("10"), false, false);
    dial_plan_entry.set(e, col_trunk, str(t1, 1), false, false);
    dial_plan_entry.set(e, col_pattern, text("*"), false, false);
    dial_plan_entry.set(e, col_replacement, text(""), true, false);
    // The card account's col_id holds the row number in callingcards. Tests use it to switch on
    // automatic dialling or callbacks for the card.
    card = users.get(card_account, col_id).to_int();
    set_extension(ext[2], col_mb_pin, "4321");
  }
  void TearDown() override {
    forget_dial_entry_verdicts();
    extcall_forget_wrong_pins();
    leg_fixture::TearDown();
  }
  // A caller of the card (or of an extension) in the state, with digits.
  void in_state(const char* state, int owner = 0, const char* digits = "",
                const char* expected = "", const char* login = "") {
    // Tests call this several times under one key, so the earlier leg and any outgoing legs must
    // go first. Wrong-PIN counts are not kept in these rows and survive the clearing.
    calls.clear();
    caller = leg(key.c_str(), "", 0, d1);
    // Var1 is the login and var6 the digits collected so far. Var2 depends on the state: the
    // expected PIN while a PIN is asked for, or the redial sequence "##" once a number was
    // dialled. An owner of 0 means the card account.
    calls.set_row(
        caller, {{col_from, text("\"Ann\" <sip:2125550188@d1.example>;tag=1")},
                 {col_to, text("<sip:800@d1.example>")},
                 {col_type, text("extcall")},
                 {col_state, text("connected")},
                 {col_ivr_user, str(owner ? owner : card_account, 1)},
                 {col_ivr_state, text(state)},
                 {col_ivr_var1, text(login)},
                 {col_ivr_var2, text(expected)},
                 {col_ivr_var6, text(digits)}});
    // Drops what the preparation queued, so that the next keys call returns only commands caused
    // by its own keys.
    bus.drain();
  }
  // Each character is a separate key event, but the commands of the whole string come back
  // together. To tell which key caused a command, split the string over two calls.
  std::vector<bus_command> keys(const std::string& pressed) {
    for (char c : pressed) handle_dtmf(dtmf(std::string(1, c)));
    return bus.drain();
  }
  // Takes a string and not a character, so that a test can also send an empty key or one of two
  // characters.
  dtmf_info dtmf(const std::string& k) {
    dtmf_info d;
    d.call_id = str(key.c_str());
    d.dtmf = str(k.c_str());
    return d;
  }
  std::string state() { return col(caller, col_ivr_state); }
  std::string digits() { return col(caller, col_ivr_var6); }
  int started(const std::vector<bus_command>& sent) {
    int n = 0;
    for (const bus_command& c : sent) n += c.name == "StartDialog";
    return n;
  }
  // Returns an empty string when nothing was dialled. A search for a number in it then fails as it
  // should, but a check that something is absent would pass.
  std::string dialled(const std::vector<bus_command>& sent) {
    for (const bus_command& c : sent)
      if (c.name == "StartDialog") return c.child("To");
    return "";
  }
  // User 0 leaves the user column empty, which makes the entry one for the whole domain. The row
  // is returned so that a test can delete it again.
  int add_speed(const char* code, int user, const char* number) {
    int r = adrbook.new_row(false);
    adrbook.set_row(r, {{col_domain, str(d1, 1)},
                        {col_speed, text(code)},
                        {col_user, user ? str(user, 1) : str()},
                        {col_number, text(number)}});
    adrbook.save_row(r, false);
    return r;
  }
};

TEST_F(extcall_keys, account_number_then_pin) {
  in_state("enter_extension");
  // Two digits name no account yet, so they are just kept. The third completes 202 and moves on
  // without "#": the login goes to var1, its PIN to var2, and the digits are emptied for the PIN.
  keys("20");
  EXPECT_EQ(state(), "enter_extension");
  EXPECT_EQ(digits(), "20");
  keys("2");
  EXPECT_EQ(state(), "enter_pin");
  EXPECT_EQ(col(caller, col_ivr_var1), "202");
  EXPECT_EQ(col(caller, col_ivr_var2), "4321");
  EXPECT_EQ(digits(), "");
  // The PIN is judged at its fourth digit, the length of 4321. The wrong_pin state goes on
  // collecting, so the caller can key the next try at once.
  keys("1111");
  EXPECT_EQ(state(), "wrong_pin");
  keys("43");
  EXPECT_EQ(digits(), "43");
  keys("*");  // starts the PIN again
  EXPECT_EQ(state(), "enter_pin");
  EXPECT_EQ(digits(), "");
  keys("4321");
  EXPECT_EQ(state(), "numw");
  // A card caller is not taken for an extension.
  EXPECT_EQ(col(caller, col_extension), "");
  // A non-digit restarts the account number.
  in_state("enter_extension", 0, "2");
  keys("#");
  EXPECT_EQ(state(), "enter_extension");
  EXPECT_EQ(digits(), "");
}

TEST_F(extcall_keys, an_extension_caller_is_taken_for_the_extension) {
  // A two-digit PIN shows that the expected PIN sets the length: "55" is judged at its second
  // digit. As the call belongs to an extension and not to the card, success also fills
  // col_extension.
  set_extension(ext[1], col_mb_pin, "55");
  in_state("enter_pin", ext[1], "", "55", "201");
  keys("55");
  EXPECT_EQ(state(), "numw");
  EXPECT_EQ(col(caller, col_extension), std::to_string(ext[1]));
}

TEST_F(extcall_keys, an_empty_mb_pin_never_passes) {
  in_state("enter_pin", 0, "", "", "203");
  // An empty expected PIN must not match after zero or any other number of digits. 1 and then 1234
  // are only collected, and "#" closes the entry as a wrong PIN.
  keys("1");
  EXPECT_EQ(state(), "enter_pin");
  keys("234");
  EXPECT_EQ(state(), "enter_pin");
  keys("#");
  EXPECT_EQ(state(), "wrong_pin");
}

TEST_F(extcall_keys, three_wrong_pins_end_the_call) {
  in_state("enter_pin", 0, "", "4321", "202");
  // All three tries belong to one call. The second still leaves the caller in wrong_pin, and only
  // the third ends the dialogue.
  keys("0000");
  keys("0000");
  EXPECT_EQ(state(), "wrong_pin");
  keys("0000");
  EXPECT_EQ(state(), "disconnected");
  EXPECT_TRUE(logged("Extcall: Third wrong PIN for 202, call ended"));
}

// Wrong PINs of one login over several calls make its later PINs wait on a
// dialog timer, the right one included; it is tested when the timer fires
// (never refused), and then the waits are over.
TEST_F(extcall_keys, wrong_pins_of_a_login_make_its_pins_wait) {
  // Three wrong PINs in two calls.
  for (const char* pressed : {"00000000", "0000"}) {
    key = "k@h#" + std::string(pressed);
    in_state("enter_pin", 0, "", "4321", "202");
    keys(pressed);
    EXPECT_EQ(state(), "wrong_pin");
  }
  EXPECT_TRUE(logged(
      "Extcall: Wrong PINs for 202 from several tries, its PINs wait from "
      "now on"));
  key = "k@h#30";
  in_state("enter_pin", 0, "", "4321", "202");
  std::vector<bus_command> sent = keys("4321");
  EXPECT_EQ(state(), "pin_wait");
  // Exactly one timer must be armed, with a delay above zero and no longer than the first step of
  // the guessing rule.
  int armed = 0;
  for (const bus_command& c : sent)
    if (c.name == "SetDialogTimeout" && c.child("Arg1") == "pin-test") {
      int ms = std::stoi(c.child("Expires"));
      EXPECT_GT(ms, 0);
      EXPECT_LE(ms, pin_guess_rule.first_ms);
      armed++;
    }
  EXPECT_EQ(armed, 1);
  keys("0000");  // keys while the PIN waits are ignored
  EXPECT_EQ(state(), "pin_wait");
  // The expiry is delivered by hand, so the test does not really wait. The PIN keyed before is the
  // one tested now, not the zeros pressed in between.
  timeout_info t;
  t.call_id = str(key.c_str());
  t.timer_name = str("pin-test");
  handle_timeout(t);
  EXPECT_EQ(state(), "numw");
  // The right PIN ended the waits; another login never waited.
  key = "k@h#31";
  in_state("enter_pin", 0, "", "4321", "202");
  // A wrong PIN is judged at once here. Had the earlier count for 202 survived, the state would be
  // pin_wait.
  keys("0000");
  EXPECT_EQ(state(), "wrong_pin");
  in_state("enter_pin", 0, "", "77", "203");
  keys("77");
  EXPECT_EQ(state(), "numw");
}

TEST_F(extcall_keys, numbers_and_speed_dial) {
  in_state("num");
  keys("#");  // nothing collected: nothing happens
  EXPECT_EQ(state(), "num");
  keys("9121");
  EXPECT_EQ(digits(), "9121");
  keys("*");  // a star after digits restarts the number
  EXPECT_EQ(state(), "num");
  EXPECT_EQ(digits(), "");
  auto sent = keys("912125551234#");
  EXPECT_EQ(started(sent), 1);
  EXPECT_NE(dialled(sent).find("912125551234"), std::string::npos);
  // Dialling replaces var2 with the key sequence that later ends the outgoing leg.
  EXPECT_EQ(col(caller, col_ivr_var2), "##");
  EXPECT_EQ(state(), "noise");

  // "*12": the owner's entry, else the domain's, else "error".
  add_speed("*12", 0, "95550100");
  // Both entries for *12 exist now, so the owner's must win. Deleting it further down leaves the
  // domain's entry to be found.
  int own = add_speed("*12", card_account, "95550199");
  in_state("num");
  sent = keys("*12#");
  EXPECT_NE(dialled(sent).find("95550199"), std::string::npos);
  adrbook.delete_row(own);
  in_state("num");
  sent = keys("*12#");
  EXPECT_NE(dialled(sent).find("95550100"), std::string::npos);
  in_state("num");
  sent = keys("*13#");
  EXPECT_EQ(started(sent), 0);
  EXPECT_EQ(state(), "error");
  // A star in front of more than five characters is dropped.
  in_state("num");
  sent = keys("*1234567#");
  EXPECT_NE(dialled(sent).find("1234567"), std::string::npos);
  // This check would also pass on an empty result, so it relies on the one above having found the
  // number.
  EXPECT_EQ(dialled(sent).find("*"), std::string::npos);
  // "busy" and "error" take the key as the first of a new number.
  in_state("error");
  keys("5");
  EXPECT_EQ(state(), "num");
  EXPECT_EQ(digits(), "5");
}

// Tests the decision alone, without a call. autodial_now dials at once, autodial_wait starts a
// timer and autodial_more leaves it to further keys. With nanpa, 2125551234 and 12125551234 are
// complete, while 121255512345 has one digit too many and is no longer dialled by itself. An empty
// or unknown style decides nothing.
TEST_F(extcall_keys, autodial_decisions) {
  const struct {
    const char* digits;
    const char* style;
    int decision;
  } cases[] = {
      {"011", "nanpa", autodial_wait},
      {"01149", "nanpa", autodial_wait},
      {"12125551234", "nanpa", autodial_now},
      {"15551234", "nanpa", autodial_now},
      {"1212555", "nanpa", autodial_more},
      {"121255512345", "nanpa", autodial_more},
      {"2125551234", "nanpa", autodial_now},
      {"911", "nanpa", autodial_now},
      {"411", "nanpa", autodial_now},
      {"111", "nanpa", autodial_more},
      {"212", "nanpa", autodial_more},
      {"5", "row", autodial_wait},
      {"12125551234", "", autodial_more},
      {"12125551234", "x", autodial_more},
  };
  for (const auto& c : cases)
    EXPECT_EQ(autodial_decision(str(c.digits), str(c.style)), c.decision)
        << c.digits << " " << c.style;
}

TEST_F(extcall_keys, a_nanpa_card_dials_by_itself) {
  callingcards.set(card, col_autodial, text("nanpa"), true, false);
  in_state("num");
  // On the way the keys pass 12125551, eight digits like the 15551234 that dials at once in the
  // table above. Length alone therefore does not decide.
  auto sent = keys("1212555123");
  EXPECT_EQ(started(sent), 0);
  sent = keys("4");  // the eleventh digit
  EXPECT_EQ(started(sent), 1);
  in_state("num");
  EXPECT_EQ(started(keys("91")), 0);
  EXPECT_EQ(started(keys("1")), 1);
  // 011...: each digit sets "send-input" again; its expiry dials.
  in_state("num");
  // Seven keys arm the timer at the third to the seventh, which makes five. Each new digit gives
  // the caller another five seconds.
  sent = keys("0114930");
  int armed = 0;
  for (const bus_command& c : sent)
    if (c.name == "SetDialogTimeout" && c.child("Arg1") == "send-input") {
      EXPECT_EQ(c.child("Expires"), "5000");
      EXPECT_EQ(c.child("Arg2"), "#");
      armed++;
    }
  EXPECT_EQ(armed, 5);  // from the third digit on
  EXPECT_EQ(started(sent), 0);
  // The timer brings back the "#" it was given as Arg2, so its expiry works like the caller
  // pressing that key.
  timeout_info t;
  t.call_id = str(key.c_str());
  t.timer_name = str("send-input");
  t.timer_text = str("#");
  handle_timeout(t);
  EXPECT_NE(dialled(bus.drain()).find("0114930"), std::string::npos);
  // An extension (no card row) never dials without "#".
  in_state("num", ext[1]);
  EXPECT_EQ(started(keys("12125551234")), 0);
  EXPECT_EQ(started(keys("#")), 1);
}

TEST_F(extcall_keys, callbacks) {
  // With callbacks on, the right PIN leads to the offer cb1 instead of to numw.
  callingcards.set(card, col_callback, text("true"), true, false);
  in_state("enter_pin", 0, "", "4321", "202");
  keys("4321");
  EXPECT_EQ(state(), "cb1");
  forget_log();
  uint64_t before = time_ms_now().value;
  auto sent = keys("1");
  std::vector<std::string> booked = stand_ins("wakeup_schedule");
  ASSERT_EQ(booked.size(), 1u);
  // due, callback account, purpose, number, owning account
  std::string line = booked[0].substr(std::string("wakeup_schedule: ").size());
  uint64_t due = std::stoull(line.substr(0, line.find(' ')));
  // The callback is due ten seconds after the key. The extra second in the upper bound allows for
  // the time the test itself takes.
  EXPECT_GE(due, before + 10000);
  EXPECT_LE(due, before + 11000);
  EXPECT_EQ(line.substr(line.find(' ') + 1), std::to_string(ext[2]) +
                                                 " callback 2125550188 " +
                                                 std::to_string(card_account));
  EXPECT_FALSE(calls.row_exists(caller));
  bool ended = false;
  for (const bus_command& c : sent)
    ended |= c.name == "SetDialogState" && c.child("StateCode") == "487";
  EXPECT_TRUE(ended);
  // "2" asks for another number, keyed and confirmed with "#".
  in_state("cb1", 0, "", "", "202");
  keys("2");
  EXPECT_EQ(state(), "cb2");
  keys("55*");
  EXPECT_EQ(digits(), "");
  forget_log();
  keys("5550123#");
  booked = stand_ins("wakeup_schedule");
  ASSERT_EQ(booked.size(), 1u);
  // The spaces around the number make this a match of the whole number. Had the star not cleared
  // the first digits, 555550123 would be booked and not be found.
  EXPECT_NE(booked[0].find(" callback 5550123 "), std::string::npos);
}

TEST_F(extcall_keys, redial_ends_the_outgoing_leg) {
  const struct {
    const char* state;
    const char* back;
  } cases[] = {{"connected", "numw"}, {"ringing1", "num"}, {"ringing2", "num"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    in_state(c.state, 0, "", "##", "202");
    str now = str(static_cast<int>(now_seconds()), 1) + ".000";
    // The statistics get values first, so that finding them empty after the redial proves that
    // they were reset.
    calls.set_row(caller, {{col_start, now},
                           {col_dw, text("10")},
                           {col_dr, text("20")},
                           {col_dt, text("30")},
                           {col_dh, text("40")},
                           {col_cost, text("0.20")}});
    int out = leg("o@h#2", key.c_str(), 0, d1);
    // One "#" is only half of the sequence and must leave the outgoing leg alone. The second one
    // ends it.
    auto sent = keys("#");
    EXPECT_TRUE(calls.row_exists(out));
    sent = keys("#");
    EXPECT_FALSE(calls.row_exists(out));
    bool cleared = false, ended = false;
    for (const bus_command& b : sent) {
      cleared |= b.name == "ClearDialogTimeout" && b.child("CallID") == key;
      ended |= b.name == "SetDialogState" && b.child("CallID") == "o@h#2" &&
               b.child("StateCode") == "487";
    }
    EXPECT_TRUE(cleared);
    EXPECT_TRUE(ended);
    EXPECT_EQ(state(), c.back);
    for (const str* column : {&col_dw, &col_dr, &col_dt, &col_dh, &col_cost})
      EXPECT_EQ(col(caller, *column), "") << t(*column);
  }
  // Another key first makes the sequence impossible.
  in_state("connected", 0, "", "##", "202");
  int out = leg("o@h#2", key.c_str(), 0, d1);
  keys("3##");
  EXPECT_TRUE(calls.row_exists(out));
}

TEST_F(extcall_keys, bad_and_ignored_keys) {
  in_state("num");
  forget_log();
  // A key must be exactly one character. Both bad ones are logged and add nothing to the digits.
  handle_dtmf(dtmf("12"));
  handle_dtmf(dtmf(""));
  EXPECT_TRUE(logged_at("Received unknown DTMF 12", 0));
  EXPECT_TRUE(logged_at("Received unknown DTMF ", 0));
  EXPECT_EQ(digits(), "");
  // The 33rd digit restarts the number.
  keys(std::string(32, '5'));
  EXPECT_EQ(digits(), std::string(32, '5'));
  keys("5");
  EXPECT_EQ(digits(), "");
  EXPECT_EQ(state(), "num");
  // These states take no input, so even "#" after a digit neither dials nor leaves anything
  // behind.
  for (const char* s : {"noise", "wait_server", "empty", "permission"}) {
    in_state(s);
    keys("1#");
    EXPECT_EQ(state(), s);
    EXPECT_EQ(digits(), "");
  }
  // "notallowed": a digit begins the account number without a prompt.
  in_state("notallowed");
  keys("2");
  EXPECT_EQ(state(), "enter_extension");
  EXPECT_EQ(digits(), "2");
  // "id_not_exist": a digit begins a new account number.
  in_state("id_not_exist", 0, "99");
  keys("7");
  EXPECT_EQ(state(), "enter_extension");
  EXPECT_EQ(digits(), "7");
}

}  // namespace
