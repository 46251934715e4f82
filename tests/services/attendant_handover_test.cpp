// The attendant hands a call to the dialled account: the commands of a
// plain call to an extension with two phones, the no-answer timers, the
// hand-over by account type, the lists and the anonymous caller, the
// redirect mark, and the treatments that end the ringing.
#include <gtest/gtest.h>

#include <set>

#include "../callcontrol/leg_fixture.h"
#include "callcontrol/call_ending.h"
#include "callcontrol/call_events.h"
#include "callcontrol/calls.h"
#include "callcontrol/extension_settings.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "features/entries.h"
#include "services/attendant.h"
#include "services/entries.h"
#include "sip/name_addr.h"

namespace {

// Fixture that lets the attendant hand a caller's row over to an account and looks at what goes
// out. 202 has two phones, and 201 is the usual caller. hand_over() sets the target on a
// short-lived attendant object, runs the transfer, and drains the bus after the object is gone.
// The static helpers then reduce the commands to names, armed timers, counts or the one that ended
// the call. Most tests hang up the call tree and drain again, so that the next case starts with an
// empty bus.
struct handover : leg_fixture {
  int a = 0;  // the caller's row: 201 calls
  const char* a_from = "\"Alice\" <sip:201@d1.example>;tag=f1";

  void SetUp() override {
    leg_fixture::SetUp();
    fill_service_entries();
    fill_feature_entries();
    // Gives the first two registration rows to 202. Their call IDs "reg1" and "reg2" come back in
    // the legs, which is how the plain call test tells the phones apart.
    for (int r : {1, 2}) {
      registrations.set(r, col_tuser, str(ext[2], 1), false, false);
      registrations.set(r, col_callid, str(("reg" + std::to_string(r)).c_str()),
                        false, false);
    }
    set_extension(ext[2], col_password, "pw2");
    a = caller("a@h", a_from, ext[1]);
  }

  // Makes a caller's row that belongs to the attendant and has called 202. Extension 0 stands for
  // an outside caller, who is then known by the From header only.
  int caller(const char* id, const char* from, int extension) {
    int r = leg(id, "", extension, d1);
    calls.set(r, col_from, str(from), false, false);
    calls.set(r, col_to, str("<sip:202@d1.example>"), false, false);
    calls.set(r, col_type, str("attendant"), false, false);
    return r;
  }
  // Hands the call of the row to the account and returns what was sent.
  std::vector<bus_command> hand_over(int target, int row = 0) {
    {
      // The object lives in a block of its own so that whatever it does at its end has happened
      // before the bus is drained. Row 0 means the default caller.
      attendant at(calls.get(row ? row : a, col_id));
      at.target = target;
      at.transfer_to_account();
    }
    return bus.drain();
  }
  static std::vector<std::string> names(const std::vector<bus_command>& sent) {
    std::vector<std::string> out;
    for (const bus_command& c : sent) out.push_back(c.name);
    return out;
  }
  // The armed timers as "name=expires".
  static std::set<std::string> armed(const std::vector<bus_command>& sent) {
    // A SetDialogTimeout without Expires arms nothing and is skipped. The set drops order and
    // duplicates, so tests can compare it with the timers they expect.
    std::set<std::string> out;
    for (const bus_command& c : sent)
      if (c.name == "SetDialogTimeout" && c.has("Expires"))
        out.insert(c.child("Arg1") + "=" + c.child("Expires"));
    return out;
  }
  // Adds the comparison itself, which is 1 for a match and 0 otherwise.
  static int count(const std::vector<bus_command>& sent, const char* name) {
    int n = 0;
    for (const bus_command& c : sent) n += c.name == name;
    return n;
  }
  // The SetDialogState that ended the row's call, or an empty command.
  static bus_command ending(const std::vector<bus_command>& sent,
                            const std::string& key) {
    // Takes codes of 300 and above, so the 100 of a ringing call and the 200 of an answer do not
    // count as an end. The length is checked first, which keeps the index valid for a command
    // without a code.
    for (const bus_command& c : sent)
      if (c.name == "SetDialogState" && c.child("CallID") == key &&
          c.child("StateCode").size() == 3 && c.child("StateCode")[0] >= '3')
        return c;
    return bus_command();
  }
  // Row 0 stands for the default caller, as in hand_over().
  std::string state(int row = 0) { return col(row ? row : a, col_ivr_state); }
};

// Fixes the whole command sequence of the simplest case: old timers are cleared, the no-answer
// timer is armed, both phones are started, the "press" timer is dropped, and only then does the
// caller get the waiting sound.
TEST_F(handover, plain_call_rings_every_phone_in_order) {
  // Call control starts the attendant for the dialled extension.
  { attendant(str("a@h")).start(ext[2], false); }
  // Drained after the temporary attendant in the block above has ended, so its last writes are
  // included.
  auto sent = bus.drain();
  std::vector<std::string> want = {"ClearDialogTimeout", "SetDialogTimeout",
                                   "StartDialog",        "StartDialog",
                                   "SetDialogTimeout",   "SetDialogState"};
  // Fatal on failure, because the checks below index into the list.
  ASSERT_EQ(names(sent), want);
  EXPECT_EQ(sent[0].child("CallID"), "a@h");
  // With the first command removed, the two legs sit at indexes 1 and 2, which are also the
  // numbers of their registration rows.
  sent.erase(sent.begin());
  EXPECT_EQ(sent[0].child("CallID"), "a@h");
  EXPECT_EQ(sent[0].child("Arg1"), "mailbox");
  EXPECT_EQ(sent[0].child("Expires"), "20000");
  std::set<std::string> keys;
  for (int i : {1, 2}) {
    const bus_command& leg = sent[i];
    int reg = i;
    // Each leg needs a call ID of its own, different from the caller's; the set must hold two
    // afterwards.
    keys.insert(leg.child("CallID"));
    EXPECT_NE(leg.child("CallID"), "a@h");
    EXPECT_EQ(leg.child("URI"), t(registrations.get(reg, col_contact)));
    // The phones get the caller's name without quotes and the address without the tag of the
    // caller's dialog.
    EXPECT_EQ(leg.child("From"), "Alice <sip:201@d1.example>");
    EXPECT_EQ(leg.child("To"),
              t(user_name_addr(ext[2], str("<sip:202@d1.example>"))));
    EXPECT_EQ(leg.child("Registration"), "reg" + std::to_string(reg));
    EXPECT_EQ(leg.child("OtherSide"), "a@h");
    EXPECT_EQ(leg.child("Username"), "202");
    EXPECT_EQ(leg.child("Password"), "pw2");
    EXPECT_EQ(leg.child("AnalyseDTMF"), "false");
    EXPECT_EQ(leg.child("AlertInfo"), "");  // no ring tone loaded
  }
  EXPECT_EQ(keys.size(), 2u);
  EXPECT_EQ(sent[3].child("Arg1"), "press");
  // The missing expiry is what tells dropping the timer from arming it.
  EXPECT_FALSE(sent[3].has("Expires"));
  EXPECT_EQ(sent[4].child("CallID"), "a@h");
  EXPECT_EQ(sent[4].child("PlayFile"), "audio_moh/noise.wav");
  EXPECT_EQ(sent[4].child("PlayLoop"), "true");
  EXPECT_EQ(sent[4].child("PlayAlert"), "false");
  // The caller is not answered yet: the looped file goes out with the provisional code 100 and the
  // reason "Ringing".
  EXPECT_EQ(sent[4].child("StateCode"), "100");
  EXPECT_EQ(sent[4].child("StateReason"), "Ringing");
  EXPECT_EQ(col(a, col_state), "alerting");
  EXPECT_EQ(col(a, col_oext), std::to_string(ext[2]));
  EXPECT_EQ(state(), "noise");
  // The caller is remembered at the called extension for a later call return, in the same cleaned
  // form the phones got.
  EXPECT_EQ(t(get_extension_setting(ext[2], col_call_return)),
            "Alice <sip:201@d1.example>");
}

// The mailbox decides which timer guards the ringing: "mailbox" when it is on, otherwise
// "extension" with a no-answer target or "noanswer" without one. With both a mailbox and a target,
// two timers run. The extension's own timeout comes before the domain's, text that is no number is
// passed over, and 20 seconds is the last resort. So "abc" over "30" gives 30000 ms, and "x" over
// "40" gives 40000 ms.
TEST_F(handover, no_answer_timers) {
  struct {
    bool mailbox;
    const char* cfn;
    const char* ext_mb;
    const char* dom_mb;
    const char* ext_cfn;
    const char* dom_cfn;
    std::set<std::string> want;
  } cases[] = {
      {true, "", "", "", "", "", {"mailbox=20000"}},
      {true, "", "35", "30", "", "", {"mailbox=35000"}},
      {true, "", "abc", "30", "", "", {"mailbox=30000"}},
      {false, "", "", "", "", "", {"noanswer=20000"}},
      {false, "", "35", "", "12", "40", {"noanswer=12000"}},
      {false, "", "", "", "x", "40", {"noanswer=40000"}},
      {false, "205", "", "", "", "", {"extension=20000"}},
      {false, "205", "", "", "8", "40", {"extension=8000"}},
      {false, "205", "", "", "", "40", {"extension=40000"}},
      {true, "205", "", "", "8", "", {"mailbox=20000", "extension=8000"}},
  };
  for (const auto& c : cases) {
    // An empty value leaves the mailbox on; "false" turns it off. All six settings are written in
    // every case, so none is left over from the one before.
    set_extension(ext[2], col_mb_enable, c.mailbox ? "" : "false");
    set_extension(ext[2], col_cfn, c.cfn);
    set_extension(ext[2], col_mb_timeout, c.ext_mb);
    set_extension(ext[2], col_cfn_timeout, c.ext_cfn);
    domains.set(d1, col_mb_timeout, str(c.dom_mb), false, false);
    domains.set(d1, col_cfn_timeout, str(c.dom_cfn), false, false);
    int row = caller("t@h", a_from, ext[1]);
    auto sent = hand_over(ext[2], row);
    EXPECT_EQ(armed(sent), c.want)
        << c.mailbox << " cfn=" << c.cfn << " " << c.ext_mb << "/" << c.dom_mb
        << " " << c.ext_cfn << "/" << c.dom_cfn;
    // Ends the legs as well, or they would still count as calls of 202 in the next case.
    hangup_call_tree(row);
    bus.drain();
  }
}

// 15 seconds arm a timer of 15000 ms, while 0 calls the cell phone during the hand-over itself.
// Both phones of 202 ring in either case.
TEST_F(handover, cell_phone_timer_or_at_once) {
  set_extension(ext[2], col_cell, "+12125550199");
  for (const char* seconds : {"15", "0"}) {
    set_extension(ext[2], col_cell_time, seconds);
    int row = caller("t@h", a_from, ext[1]);
    forget_log();
    auto sent = hand_over(ext[2], row);
    bool timer = armed(sent).count("cell=15000") > 0;
    bool at_once = !stand_ins("extcall::start").empty();
    EXPECT_EQ(timer, std::string(seconds) == "15") << seconds;
    EXPECT_EQ(at_once, std::string(seconds) == "0") << seconds;
    EXPECT_EQ(count(sent, "StartDialog"), 2) << seconds;
    hangup_call_tree(row);
    bus.drain();
  }
}

TEST_F(handover, by_account_type) {
  struct {
    const str* type;
    const char* call_type;
    const char* start;  // the stand-in of the service's start
  } cases[] = {
      {&t_callingcards, "extcall", "extcall::start_card"},
      {&t_srvflags, "srvflag", nullptr},
  };
  // Keeps aliases and call IDs apart: the first round uses 300 and "k0@h", the second 301 and
  // "k1@h". It is increased only where the call ID is built, after the alias has used it.
  int n = 0;
  for (const auto& c : cases) {
    int account =
        add_account(d1, *c.type, ("30" + std::to_string(n)).c_str(), 1);
    int row =
        caller(("k" + std::to_string(n++) + "@h").c_str(), a_from, ext[1]);
    // Puts the caller into the menu, as if the number had been dialled there.
    calls.set(row, col_ivr_state, str("ask_extension"), false, false);
    forget_log();
    auto sent = hand_over(account, row);
    if (c.start) EXPECT_EQ(stand_ins(c.start).size(), 1u) << c.call_type;
    // The flag answers the call itself, so the row must stay and the last command must be a 200.
    if (c.call_type == std::string("srvflag")) {
      // The flag answers with its confirmation prompt.
      EXPECT_EQ(t(calls.get(row, col_state)), "connected");
      ASSERT_FALSE(sent.empty());
      EXPECT_EQ(sent.back().child("StateCode"), "200");
      continue;
    }
    // The card service takes the row over and asks for its input in a connected call.
    if (c.call_type == std::string("extcall")) {
      // The calling card answers with its dialogue.
      EXPECT_EQ(t(calls.get(row, col_ivr_state)), "enter_extension");
      EXPECT_EQ(t(calls.get(row, col_state)), "connected");
      continue;
    }
    // None of these services is built yet: the caller hears 480 at once,
    // and the account's state goes out to its watchers as the row goes.
    EXPECT_FALSE(calls.row_exists(row)) << c.call_type;
    EXPECT_EQ(stand_ins("notify_dialog_state").back(),
              "notify_dialog_state: " + std::to_string(account) + " 0")
        << c.call_type;
    ASSERT_FALSE(sent.empty()) << c.call_type;
    EXPECT_EQ(sent.back().name, "SetDialogState") << c.call_type;
    EXPECT_EQ(sent.back().child("StateCode"), "480") << c.call_type;
    EXPECT_EQ(count(sent, "StartDialog"), 0) << c.call_type;
  }
  // A hunt group without stages or final destination ends the call 487.
  int group = add_account(d1, t_hunts, "399", hunts.new_row(false));
  int row = caller("kh@h", a_from, ext[1]);
  forget_log();
  // The group's row is new and names neither stages nor a destination. The first move to a stage
  // is therefore also the last, and the caller is released with 487.
  auto sent = hand_over(group, row);
  EXPECT_TRUE(logged("Hunt Group 399: Moving to next stage"));
  EXPECT_TRUE(logged("Hunt: Last stage, no destination"));
  EXPECT_FALSE(calls.row_exists(row));
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().child("StateCode"), "487");
}

// The room takes over the same row: type, account and state all change from the attendant's to its
// own, and the last command starts the greeting.
TEST_F(handover, a_conference_room_greets_the_caller) {
  int room = add_account(d1, t_conferences, "310", conferences.new_row(false));
  int row = caller("conf@h", a_from, ext[1]);
  calls.set(row, col_ivr_state, str("ask_extension"), false, false);
  auto sent = hand_over(room, row);
  ASSERT_TRUE(calls.row_exists(row));
  EXPECT_EQ(t(calls.get(row, col_type)), "conference");
  EXPECT_EQ(t(calls.get(row, col_ivr_user)), std::to_string(room));
  EXPECT_EQ(t(calls.get(row, col_ivr_state)), "welcome");
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().child("PlayFile"), "space10");
}

// A room whose conferences row is gone takes no call: the caller hears
// that the number does not exist instead of silence.
TEST_F(handover, a_number_whose_room_is_gone_does_not_exist) {
  int id = conferences.new_row(false);
  int room = add_account(d1, t_conferences, "311", id);
  // Deleted after the account was made, so the account is still found while the room it refers to
  // is not.
  conferences.delete_row(id);
  int row = caller("gone@h", a_from, ext[1]);
  calls.set(row, col_ivr_state, str("ask_extension"), false, false);
  hand_over(room, row);
  ASSERT_TRUE(calls.row_exists(row));
  // The type must not change to "conference", or no service would be left to play the prompt.
  EXPECT_EQ(t(calls.get(row, col_type)), "attendant");
  EXPECT_EQ(t(calls.get(row, col_ivr_state)), "not_existing");
}

// An empty setting rewrites the To header to the name and address of the account reached. With
// "false" the address the caller dialled stays, here one of another domain.
TEST_F(handover, the_to_is_rewritten_unless_the_domain_keeps_it) {
  for (const char* canon : {"", "false"}) {
    domains.set(d1, col_canon, str(canon), false, false);
    int row = caller("c@h", a_from, ext[1]);
    calls.set(row, col_to, str("<sip:100@other.example>"), false, false);
    hand_over(attendant_account, row);
    EXPECT_EQ(col(row, col_to),
              *canon ? "<sip:100@other.example>"
                     : t(user_name_addr(attendant_account, str())))
        << canon;
    calls.delete_row(row);
  }
}

// Two attendant objects work on one row here, as the first starts the second for the other
// account. The row must show what the second wrote when both are gone.
TEST_F(handover, another_attendant_takes_the_call_over) {
  int row = caller("c@h", a_from, ext[1]);
  calls.set(row, col_ivr_state, str("ask_extension"), false, false);
  hand_over(attendant_account, row);
  EXPECT_EQ(col(row, col_type), "attendant");
  EXPECT_EQ(col(row, col_ivr_user), std::to_string(attendant_account));
  // The second object answered with its welcome; the first wrote nothing
  // back over it.
  EXPECT_EQ(col(row, col_ivr_state), "welcome");
  // The new attendant starts without a target.
  EXPECT_EQ(col(row, col_ivr_var1), "0 ");
}

// Target 0 means that no account was found; "colines" is an account type that takes no calls. In
// both cases the call stays with the attendant, which says that the number does not exist, and no
// phone rings.
TEST_F(handover, no_account_or_one_that_takes_no_calls) {
  int lines = add_account(d1, str("colines"), "500", 1);
  for (int target : {0, lines}) {
    int row = caller("c@h", a_from, ext[1]);
    auto sent = hand_over(target, row);
    EXPECT_EQ(col(row, col_ivr_state), "not_existing") << target;
    EXPECT_EQ(col(row, col_type), "attendant") << target;
    EXPECT_EQ(count(sent, "StartDialog"), 0) << target;
    calls.delete_row(row);
  }
}

// The callers of the callback rules: who may wait for the busy extension.
struct caller_kind {
  // Used only as the label of a failed check.
  const char* name;
  const char* from;
  // Decides whether the row gets the account of 201 as its calling extension.
  bool internal;
  const char* list;  // the target's address-book entry for the number
  bool cell;         // the number is the cell phone of an extension
  bool may_camp;     // when camping is enabled
};
// Extensions may wait, and so may outside numbers that the target has on its white list or that
// are an extension's cell phone. A black list entry outweighs being internal, as the fourth kind
// shows.
const caller_kind caller_kinds[] = {
    {"internal", "<sip:201@d1.example>", true, "", false, true},
    {"outside", "<sip:+12125550100@x.example>", false, "", false, false},
    {"white", "<sip:+12125550100@x.example>", false, "white", false, true},
    {"black internal", "<sip:201@d1.example>", true, "black", false, false},
    {"cell", "<sip:+12125550100@x.example>", false, "", true, true},
};

// Adds calls that are already ringing and runs a single treatment on them, so that the end of the
// ringing can be tested without timers or responses.
struct treatment : handover {
  // The call of the kind, ringing 202 with one leg (the leg counts as a
  // call of 202, as the failing leg does while on_response runs).
  int ringing_call(const caller_kind& k) {
    // Removes what the previous kind has left behind, since its list entry or cell number could
    // change the answer for this one.
    adrbook.clear();
    set_extension(ext[3], col_cell, "");
    int row = caller("b@h", k.from, k.internal ? ext[1] : 0);
    calls.set(row, col_ivr_state, str("ringing"), false, false);
    leg("b@h-leg", "b@h", ext[2], d1);
    // Takes the user part of the From address and brings it into the global form for the domain.
    // The address book entry and the cell setting both use this form.
    str number = to_global_number(d1, name_addr(str(k.from)).get_uri().user());
    if (*k.list) {
      int e = adrbook.new_row(false);
      adrbook.set(e, col_number, number, false, false);
      adrbook.set(e, col_user, str(ext[2], 1), false, false);
      adrbook.set(e, col_type, str(k.list), false, false);
    }
    // The cell phone belongs to 203 and not to the called 202: being the cell phone of another
    // extension is enough.
    if (k.cell) set_extension(ext[3], col_cell, t(number).c_str());
    return row;
  }
  // Takes the treatment as a member pointer, so that a table can name it for each case.
  std::vector<bus_command> treat(int row, void (attendant::*how)()) {
    {
      attendant at(calls.get(row, col_id));
      // The rows built by these tests store no target, so it is set on the object.
      at.target = ext[2];
      (at.*how)();
    }
    return bus.drain();
  }
};

// Tries all kinds of callers with camping off, unset and on. Unset behaves like on here. The
// mailbox is off, so whoever gets no offer ends with 486.
TEST_F(treatment, busy_offers_a_callback_to_whom_may_camp) {
  set_extension(ext[2], col_mb_enable, "false");
  for (const char* camp : {"false", "", "true"}) {
    domains.set(d1, col_camp_enabled, str(camp), false, false);
    for (const caller_kind& k : caller_kinds) {
      int row = ringing_call(k);
      forget_log();
      auto sent = treat(row, &attendant::on_busy);
      bool offered = std::string(camp) != "false" && k.may_camp;
      std::string label = std::string(k.name) + " camp=" + camp;
      // The timers must go first; one left running could fire into the offer.
      EXPECT_EQ(sent.front().name, "ClearDialogTimeout") << label;
      if (offered) {
        // The offer is a dialogue, so the call has to be answered for it. No missed call is
        // reported while the caller can still book.
        EXPECT_EQ(col(row, col_ivr_state), "ask_cb") << label;
        EXPECT_EQ(col(row, col_state), "connected") << label;
        EXPECT_TRUE(stand_ins("send_missed_call_email").empty()) << label;
      } else {
        // A plain call without mailbox ends busy; the extension learns
        // of the missed call.
        EXPECT_FALSE(calls.row_exists(row)) << label;
        EXPECT_EQ(ending(sent, "b@h").child("StateCode"), "486") << label;
        EXPECT_EQ(stand_ins("send_missed_call_email").size(), 1u) << label;
      }
      hangup_call_tree(row);
      calls.delete_row(calls.find(col_id, str("b@h-leg")));
      bus.drain();
    }
  }
  // With nothing set at the domain the global setting decides. It is off now, so even the internal
  // caller from the first kind gets no offer.
  setting_values[setting_camp_enabled] = str::f;
  domains.set(d1, col_camp_enabled, str(), false, false);
  int row = ringing_call(caller_kinds[0]);
  treat(row, &attendant::on_busy);
  EXPECT_FALSE(calls.row_exists(row));
}

// "Busy" in col_cfb is a word and no number, in any case of letters, and it comes before the
// mailbox. After that a mailbox takes the call if it is on. Otherwise a plain call ends, with 486
// for busy and 480 for unavailable, while a call through an attendant account stays and enters the
// state "busy".
TEST_F(treatment, busy_and_unavailable_outcomes) {
  struct {
    const char* name;
    void (attendant::*how)();
    const char* cfa;
    const char* cfb;
    bool mailbox;
    bool attendant_call;
    const char* code;   // the caller's call ended with it, or ""
    const char* state;  // else the attendant's state
    // Missed-call mails from the attendant: none when the mailbox takes
    // the call (it mails the missed call itself).
    size_t missed;
  } cases[] = {
      {"busy word", &attendant::on_busy, "", "Busy", true, false, "486", "", 0},
      {"busy word upper", &attendant::on_busy, "", "BUSY", true, true, "",
       "busy", 0},
      {"busy mailbox", &attendant::on_busy, "", "", true, false, "480", "", 0},
      {"busy attendant call", &attendant::on_busy, "", "", false, true, "",
       "busy", 1},
      {"busy plain call", &attendant::on_busy, "", "", false, false, "486", "",
       1},
      {"busy own extension", &attendant::on_busy, "", "201", false, false,
       "486", "", 1},
      {"unavailable", &attendant::on_unavailable, "", "", false, false, "480",
       "", 1},
      {"unavailable attendant call", &attendant::on_unavailable, "", "", false,
       true, "", "busy", 1},
      {"unavailable mailbox", &attendant::on_unavailable, "", "", true, false,
       "480", "", 0},
      {"unavailable own cfa", &attendant::on_unavailable, "201", "", false,
       false, "480", "", 1},
  };
  for (const auto& c : cases) {
    set_extension(ext[2], col_cfa, c.cfa);
    set_extension(ext[2], col_cfb, c.cfb);
    // An empty value means that the mailbox is on.
    set_extension(ext[2], col_mb_enable, c.mailbox ? "" : "false");
    // An outside caller: no callback offer.
    int row = caller("b@h", "<sip:+12125550100@x.example>", 0);
    // In these two cases the forward names 201, and the caller must be 201 for the forward to be
    // passed over. The call then ends as if no forward were set.
    if (std::string(c.name) == "busy own extension" ||
        std::string(c.name) == "unavailable own cfa")
      calls.set(row, col_extension, str(ext[1], 1), false, false);
    // The attendant account on the row is what makes it an attendant call rather than a plain one.
    if (c.attendant_call)
      calls.set(row, col_ivr_user, str(attendant_account, 1), false, false);
    forget_log();
    auto sent = treat(row, c.how);
    if (*c.code) {
      EXPECT_FALSE(calls.row_exists(row)) << c.name;
      EXPECT_EQ(ending(sent, "b@h").child("StateCode"), c.code) << c.name;
    } else {
      EXPECT_EQ(col(row, col_ivr_state), c.state) << c.name;
    }
    // The two sides are compared as truth values: a diversion is expected exactly when the mailbox
    // is on and no busy forward is set. In "busy word" the mailbox is on and still nothing may be
    // diverted.
    EXPECT_EQ(!stand_ins("set_diversion").empty(), c.mailbox && !*c.cfb)
        << c.name;
    EXPECT_EQ(stand_ins("send_missed_call_email").size(), c.missed) << c.name;
    hangup_call_tree(row);
    bus.drain();
  }
  // A domain's external voicemail mails nothing: the attendant does.
  set_extension(ext[2], col_cfa, "");
  set_extension(ext[2], col_cfb, "");
  set_extension(ext[2], col_mb_enable, "");
  domains.set(d1, col_voicemail, str("8000"), false, false);
  int row = caller("b@h", "<sip:+12125550100@x.example>", 0);
  forget_log();
  treat(row, &attendant::on_unavailable);
  EXPECT_EQ(stand_ins("send_missed_call_email").size(), 1u);
  domains.set(d1, col_voicemail, str(), false, false);
  // The row may have ended during the treatment, so it is looked up before the hang-up.
  if (calls.row_exists(row)) hangup_call_tree(row);
  bus.drain();
}

TEST_F(treatment, forward_targets) {
  // cfb names 203: the busy call goes there through routing and rings its
  // phone.
  set_extension(ext[2], col_cfb, "203");
  // A single phone for 203, so that exactly one leg must start. Its user name shows that the call
  // went to 203 and not back to 202.
  int phone = registrations.new_row(false);
  registrations.set(phone, col_tuser, str(ext[3], 1), false, false);
  registrations.set(phone, col_contact, str("<sip:203@127.0.0.1:5080>"), false,
                    false);
  int row = ringing_call(caller_kinds[1]);
  forget_log();
  auto sent = treat(row, &attendant::on_busy);
  EXPECT_TRUE(logged_at("Attendant: Redirect to 203", 5));
  // A second count on the way would use up the loop limit twice as fast.
  EXPECT_EQ(col(row, col_loop), "1");  // counted once, by routing
  ASSERT_EQ(count(sent, "StartDialog"), 1);
  for (const bus_command& c : sent)
    if (c.name == "StartDialog") {
      EXPECT_EQ(c.child("Username"), "203");
    }
  registrations.delete_row(phone);
  hangup_call_tree(row);
  bus.drain();

  // A number that is no account while ringing: the redirect prompt first.
  row = ringing_call(caller_kinds[1]);
  {
    attendant at(str("b@h"));
    at.target = ext[2];
    // No account has this number. The call is not sent on at once: the number is kept in
    // col_ivr_var3 while the state "redirecting" plays its prompt.
    at.redirect(str("+12125550111"));
  }
  EXPECT_TRUE(logged("Attendant: Redirecting to external number +12125550111"));
  EXPECT_EQ(col(row, col_ivr_state), "redirecting");
  EXPECT_EQ(col(row, col_ivr_var3), "+12125550111");
  hangup_call_tree(row);
  bus.drain();
}

// 202 forwards to its own alias. Such a forward must be recognised and the call ended with 482,
// because following it would lead back to the same forward again and again.
TEST_F(treatment, a_forward_back_to_the_same_account_ends_in_a_loop) {
  set_extension(ext[2], col_cfa, "202");
  set_extension(ext[2], col_mb_enable, "false");
  setting_values[setting_max_loop] = str("5");
  int row = ringing_call(caller_kinds[1]);
  auto sent = treat(row, &attendant::on_unavailable);
  EXPECT_TRUE(logged_at("Cannot redirect to myself", 3));
  EXPECT_FALSE(calls.row_exists(row));
  EXPECT_EQ(ending(sent, "b@h").child("StateCode"), "482");
  EXPECT_EQ(ending(sent, "b@h").child("StateReason"), "Loop Detected");
}

TEST_F(treatment, give_up_and_end_call) {
  int row = ringing_call(caller_kinds[1]);
  {
    attendant at(str("b@h"));
    at.give_up(str("no_answer"), 408, str("Request Timeout"));
    // The row is gone, so the object must have let go of it; otherwise its end would write to a
    // row that no longer exists.
    EXPECT_EQ(at.row, 0);
  }
  auto sent = bus.drain();
  // The ringing phone is cancelled with 487, while the caller gets the code passed to give_up().
  EXPECT_EQ(ending(sent, "b@h-leg").child("StateCode"), "487");
  EXPECT_EQ(ending(sent, "b@h").child("StateCode"), "408");
  EXPECT_FALSE(calls.row_exists(row));

  // An answered plain call stays and enters the state.
  row = ringing_call(caller_kinds[1]);
  // An answered call can still hear a prompt. It therefore keeps its row and enters the named
  // state, but the ringing leg is removed all the same.
  calls.set(row, col_state, str("connected"), false, false);
  {
    attendant at(str("b@h"));
    at.give_up(str("no_answer"), 408, str("Request Timeout"));
  }
  bus.drain();
  EXPECT_EQ(col(row, col_ivr_state), "no_answer");
  EXPECT_FALSE(calls.find(col_id, str("b@h-leg")));

  {
    attendant at(str("b@h"));
    // Ends even an answered call, always as 487 here, without entering a state first.
    at.end_call();
  }
  sent = bus.drain();
  EXPECT_EQ(ending(sent, "b@h").child("StateCode"), "487");
  EXPECT_FALSE(calls.row_exists(row));
}

// Each case sets a few columns of 202 and reduces what happened to one word. Do-not-disturb needs
// the exact text "true". The disturb list names who gets through all the same, with "*" for
// everybody and "20?" matching 201. A forward to the caller's own number is skipped: with phones
// the call rings, without them it goes to the mailbox.
TEST_F(handover, extension_rules_before_ringing) {
  const char* outside = "<sip:+12125550100@x.example>";
  struct {
    const char* name;
    std::vector<std::pair<const str*, const char*>> settings;
    bool registered;
    const char* from;
    const char* outcome;
  } cases[] = {
      {"dnd", {{&col_dnd, "true"}}, true, a_from, "mailbox unavailable"},
      {"dnd, the disturb list admits 201",
       {{&col_dnd, "true"}, {&col_disturb, "201"}},
       true,
       a_from,
       "rings"},
      {"dnd, 201 not admitted",
       {{&col_dnd, "true"}, {&col_disturb, "203 204"}},
       true,
       a_from,
       "mailbox unavailable"},
      {"dnd for none",
       {{&col_dnd, "true"}, {&col_disturb, "*"}},
       true,
       a_from,
       "rings"},
      {"dnd wildcard",
       {{&col_dnd, "true"}, {&col_disturb, "20?"}},
       true,
       a_from,
       "rings"},
      {"dnd upper case is off", {{&col_dnd, "TRUE"}}, true, a_from, "rings"},
      {"cfa", {{&col_cfa, "203"}}, true, a_from, "redirect"},
      {"cfa of the caller", {{&col_cfa, "201"}}, true, a_from, "rings"},
      {"no phone, cfd", {{&col_cfd, "(203)"}}, false, a_from, "redirect"},
      {"no phone, cfd of the caller",
       {{&col_cfd, "201"}},
       false,
       a_from,
       "mailbox unavailable"},
      {"no phone", {}, false, a_from, "mailbox unavailable"},
      {"one line in use, internal caller",
       {{&col_lines, "1"}},
       true,
       a_from,
       "ask_cb"},
      {"one line in use, outside caller",
       {{&col_lines, "1"}},
       true,
       outside,
       "mailbox user-busy"},
      {"two lines, one in use", {{&col_lines, "2"}}, true, a_from, "rings"},
  };
  for (const auto& c : cases) {
    // Clears all five columns first, since a case lists only those it needs.
    for (const str* column :
         {&col_dnd, &col_disturb, &col_cfa, &col_cfd, &col_lines})
      set_extension(ext[2], *column, "");
    for (auto& [column, value] : c.settings)
      set_extension(ext[2], *column, value);
    // An empty user takes both phones away from 202 without deleting the registration rows.
    for (int r : {1, 2})
      registrations.set(r, col_tuser, c.registered ? str(ext[2], 1) : str(),
                        false, false);
    // 202 has a call up in the line cases only: the other treatments then
    // offer no callback.
    int other = std::string(c.name).find("line") != std::string::npos
                    ? leg("x@h", "", ext[2], d1)
                    : 0;
    // This compares pointers, not text. It works because the table uses this same variable for its
    // outside callers.
    int row = caller("c@h", c.from, c.from == outside ? 0 : ext[1]);
    forget_log();
    auto sent = hand_over(ext[2], row);
    // Starts with the attendant's state, which remains the outcome when none of the checks below
    // applies, as with "ask_cb".
    std::string outcome = col(row, col_ivr_state);
    // The redirection is checked first: routing then starts 203's own
    // hand-over.
    if (count(sent, "StartDialog") == 2) {
      outcome = "rings";
    } else if (logged("Attendant: Redirect to 203")) {
      outcome = "redirect";
    } else if (!stand_ins("set_diversion").empty()) {
      std::string line = stand_ins("set_diversion")[0];
      outcome = "mailbox " + line.substr(line.rfind(' ') + 1);
    }
    EXPECT_EQ(outcome, c.outcome) << c.name;
    hangup_call_tree(row);
    // Has no link to the caller's row, so hanging up that tree does not remove it. Left in place
    // it would use a line of 202 in the next case.
    if (other) calls.delete_row(other);
    bus.drain();
  }
}

// Calling one's own number means listening to the mailbox, so the diversion is "unconditional" and
// not tied to a busy or unanswered phone. An empty setting allows this; "false" turns it off.
TEST_F(handover, an_extension_that_dials_itself_reaches_its_mailbox) {
  for (const char* mailbox_call : {"", "false"}) {
    domains.set(d1, col_mailbox_call, str(mailbox_call), false, false);
    int row = caller("c@h", "<sip:202@d1.example>", ext[2]);
    forget_log();
    auto sent = hand_over(ext[2], row);
    bool to_mailbox = !stand_ins("set_diversion").empty();
    EXPECT_EQ(to_mailbox, !*mailbox_call) << mailbox_call;
    if (to_mailbox) {
      EXPECT_EQ(stand_ins("set_diversion")[0],
                "set_diversion: " + std::to_string(row) + " " +
                    std::to_string(ext[2]) + " unconditional");
      EXPECT_EQ(ending(sent, "c@h").child("StateCode"), "480");
      EXPECT_FALSE(calls.row_exists(row));
    }
    hangup_call_tree(row);
    bus.drain();
  }
}

// A black list entry blocks the caller, whether it belongs to 202 or to the whole domain. A white
// one lets the call ring and is logged as well, at the same level.
TEST_F(handover, address_book_lists) {
  struct {
    const char* name;
    const char* user;  // the entry's user: 202, or "" for the domain's
    const char* type;
    bool rings;
    const char* log;
  } cases[] = {
      {"personal black", "202", "black", false,
       "Caller +12125550100 is on black list"},
      {"domain black", "", "black", false,
       "Caller +12125550100 is on black list"},
      {"personal white", "202", "white", true,
       "Caller +12125550100 is on white list"},
      {"personal white over domain black", "202,", "white", true,
       "Caller +12125550100 is on white list"},
  };
  for (const auto& c : cases) {
    adrbook.clear();
    std::string users = c.user;
    bool both = users.back() == ',';
    auto entry = [&](const str& user, const char* type) {
      int e = adrbook.new_row(false);
      adrbook.set(e, col_number, str("+12125550100"), false, false);
      adrbook.set(e, col_user, user, false, false);
      adrbook.set(e, col_domain, str(d1, 1), false, false);
      adrbook.set(e, col_type, str(type), false, false);
    };
    // Here both entries exist for one number. The domain's black one is written first, so 202's
    // white one must win by its owner and not by its place in the table.
    if (both) entry(str(), "black");
    entry(*c.user ? str(ext[2], 1) : str(), c.type);
    int row = caller("c@h", "<sip:+12125550100@d1.example>", 0);
    forget_log();
    auto sent = hand_over(ext[2], row);
    // A blocked caller gets no leg at all; one let through rings both phones.
    EXPECT_EQ(count(sent, "StartDialog"), c.rings ? 2 : 0) << c.name;
    EXPECT_EQ(col(row, col_ivr_state), c.rings ? "noise" : "blocked") << c.name;
    EXPECT_TRUE(logged_at(c.log, 7)) << c.name;
    hangup_call_tree(row);
    bus.drain();
  }
}

// The lookup prefers an entry of the account itself, then one of its domain without a user. +1555
// is therefore white for 202 and black for 203. Only with account 0 does the domain argument
// count.
TEST_F(handover, address_book_entries_by_owner) {
  auto entry = [&](const char* number, const str& user, int domain,
                   const char* type) {
    int e = adrbook.new_row(false);
    adrbook.set(e, col_number, str(number), false, false);
    adrbook.set(e, col_user, user, false, false);
    adrbook.set(e, col_domain, str(domain, 1), false, false);
    adrbook.set(e, col_type, str(type), false, false);
  };
  entry("+1555", str(ext[2], 1), d1, "white");
  entry("+1555", str(), d1, "black");
  entry("+1666", str(), d2, "black");
  entry("", str(), d1, "black");  // an entry left without a number
  EXPECT_EQ(t(adrbook_type(ext[2], str("+1555"), 0)), "white");
  EXPECT_EQ(t(adrbook_type(ext[3], str("+1555"), 0)), "black");
  EXPECT_EQ(t(adrbook_type(0, str("+1555"), d1)), "black");
  EXPECT_EQ(t(adrbook_type(0, str("+1666"), d1)), "");
  EXPECT_EQ(t(adrbook_type(0, str("+1666"), d2)), "black");
  // An account's own domain counts, not the one given.
  EXPECT_EQ(t(adrbook_type(ext[3], str("+1666"), d2)), "");
  // An empty number finds nothing, although an entry with an empty number exists in this very
  // domain. Otherwise that entry would blacklist each caller without a number.
  EXPECT_EQ(t(adrbook_type(ext[2], str(""), 0)), "");
  EXPECT_EQ(t(adrbook_type(0, str("+1777"), d1)), "");
}

// The entry belongs to 202 and matches by number. Its first and last name replace the name the
// caller sent, the tag is dropped, and the matter code is copied to the call. Without a list type
// the entry does not stop the ringing.
TEST_F(handover, address_book_name_and_matter_code) {
  int e = adrbook.new_row(false);
  adrbook.set(e, col_number, str("+12125550100"), false, false);
  adrbook.set(e, col_user, str(ext[2], 1), false, false);
  adrbook.set(e, col_first, str("Bob"), false, false);
  adrbook.set(e, col_name, str("Jones"), false, false);
  adrbook.set(e, col_cmc, str("4711"), false, false);
  int row = caller("c@h", "\"x\" <sip:+12125550100@d1.example>;tag=9", 0);
  auto sent = hand_over(ext[2], row);
  EXPECT_EQ(col(row, col_from), "Bob Jones <sip:+12125550100@d1.example>");
  EXPECT_EQ(col(row, col_cmc), "4711");
  EXPECT_EQ(count(sent, "StartDialog"), 2);
}

// "all" and "ask" make an anonymous caller go through the questions, "true" and "reject" refuse
// the call, and an unknown word such as "maybe" has no effect. A short number is not anonymous, so
// it rings under each rule.
TEST_F(handover, anonymous_callers) {
  const char* anonymous = "\"Anonymous\" <sip:anonymous@anonymous.invalid>";
  const char* short_number = "<sip:123@x.example>";
  struct {
    const char* rule;
    const char* from;
    const char* state;
  } cases[] = {
      {"all", anonymous, "ask1"},        {"true", anonymous, "blocked"},
      {"ask", anonymous, "ask1"},        {"reject", anonymous, "blocked"},
      {"maybe", anonymous, "noise"},     {"all", short_number, "noise"},
      {"true", short_number, "noise"},   {"ask", short_number, "noise"},
      {"reject", short_number, "noise"},
  };
  for (const auto& c : cases) {
    set_extension(ext[2], col_anonymous, c.rule);
    int row = caller("c@h", c.from, 0);
    forget_log();
    auto sent = hand_over(ext[2], row);
    std::string label = std::string(c.rule) + " " + c.from;
    EXPECT_EQ(col(row, col_ivr_state), c.state) << label;
    EXPECT_EQ(count(sent, "StartDialog"),
              std::string(c.state) == "noise" ? 2 : 0)
        << label;
    // The refusal tells the extension of the missed call.
    EXPECT_EQ(stand_ins("send_missed_call_email").size(),
              std::string(c.rule) == "true" && c.from == anonymous ? 1u : 0u)
        << label;
    hangup_call_tree(row);
    bus.drain();
  }
}

// Needs no fixture, as only the text is looked at. The word may stand anywhere in it, but only
// "anonymous" and "Anonymous" count; all capitals do not.
TEST(anonymous_caller, names) {
  struct {
    const char* text;
    bool anonymous;
  } cases[] = {
      {"anonymous", true},
      {"Anonymous", true},
      {"\"Anonymous\" <sip:anonymous@anonymous.invalid>", true},
      {"xanonymousx", true},
      {"ANONYMOUS", false},
      {"", false},
      {"2125550100", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_anonymous_caller(str(c.text)), c.anonymous) << c.text;
}

// The mark is added inside the quoted name, where escaped quotes and backslashes have to survive.
// A caller without a name is shown by the user part, so 201 becomes "201 R:202".
TEST_F(handover, redirect_mark_names_the_first_extension) {
  // One phone for 203, so each call gives exactly one leg whose From can be checked.
  int r3 = registrations.new_row(false);
  registrations.set(r3, col_tuser, str(ext[3], 1), false, false);
  registrations.set(r3, col_contact, str("<sip:203@127.0.0.1:5080>"), false,
                    false);
  struct {
    const char* from;
    const char* shown;
    bool call_return;
  } cases[] = {
      {"\"Alice\" <sip:201@d1.example>;tag=1",
       "\"Alice R:202\" <sip:201@d1.example>", true},
      {"<sip:201@d1.example>", "\"201 R:202\" <sip:201@d1.example>", true},
      {"\"A \\\"B\\\" \\\\ C\" <sip:201@d1.example>",
       "\"A \\\"B\\\" \\\\ C R:202\" <sip:201@d1.example>", true},
      {"<sip:alice@nowhere.example>",
       "\"alice R:202\" <sip:alice@nowhere.example>", false},
  };
  for (const auto& c : cases) {
    set_extension(ext[3], col_call_return, "");
    int row = caller("c@h", c.from, 0);
    // Says that the call was first made to 202, although it is now handed to 203.
    calls.set(row, col_oext, str(ext[2], 1), false, false);
    auto sent = hand_over(ext[3], row);
    ASSERT_EQ(count(sent, "StartDialog"), 1) << c.from;
    for (const bus_command& m : sent)
      if (m.name == "StartDialog")
        EXPECT_EQ(m.child("From"), c.shown) << c.from;
    // The first extension stays on record; a further hand-over must not replace it with 203.
    EXPECT_EQ(col(row, col_oext), std::to_string(ext[2])) << c.from;
    EXPECT_EQ(get_extension_setting(ext[3], col_call_return).empty(),
              !c.call_return)
        << c.from;
    hangup_call_tree(row);
    bus.drain();
  }
}

// The whole input is tried as a number first, so 202 rings. With the prefix 8, "8202" leads to the
// mailbox of 202. The prefix alone, a different first digit, or an extension whose mailbox is off
// gives "not_existing". External voicemail switches the prefix off, so "8202" is then just an
// unknown number.
TEST_F(handover, dialled_digits_and_the_mailbox_prefix) {
  domains.set(d1, col_mb_prefix, str("8"), false, false);
  set_extension(ext[3], col_mb_enable, "false");
  struct {
    const char* digits;
    const char* voicemail;
    const char* outcome;  // "rings", "mailbox", "not_existing"
  } cases[] = {
      {"202", "", "rings"},
      {"8202", "", "mailbox"},
      {"8203", "", "not_existing"},  // its mailbox is off
      {"8202", "vm.example", "not_existing"},
      {"8", "", "not_existing"},
      {"9202", "", "not_existing"},
  };
  for (const auto& c : cases) {
    domains.set(d1, col_voicemail, str(c.voicemail), false, false);
    int row = caller("c@h", a_from, ext[1]);
    forget_log();
    {
      attendant at(str("c@h"));
      at.transfer_digits(str(c.digits));
    }
    auto sent = bus.drain();
    // Two legs mean ringing and a diversion means the mailbox; otherwise the attendant's state is
    // the outcome.
    std::string outcome = count(sent, "StartDialog") == 2 ? "rings"
                          : !stand_ins("set_diversion").empty()
                              ? "mailbox"
                              : col(row, col_ivr_state);
    EXPECT_EQ(outcome, c.outcome) << c.digits << " " << c.voicemail;
    EXPECT_EQ(
        logged_at("Mailbox prefix ignored because external voicemail in use",
                  7),
        *c.voicemail != 0)
        << c.digits;
    if (outcome == "mailbox")
      EXPECT_EQ(stand_ins("set_diversion")[0],
                "set_diversion: " + std::to_string(row) + " " +
                    std::to_string(ext[2]) + " unconditional");
    hangup_call_tree(row);
    bus.drain();
  }
}

// The question is asked without a caller, so a phone, no do-not-disturb and a free line are all
// needed. The disturb list cannot help here, as there is nobody to compare it with.
TEST_F(handover, who_can_be_called) {
  EXPECT_TRUE(account_can_be_called(ext[2]));
  EXPECT_FALSE(account_can_be_called(ext[3]));  // no phone
  set_extension(ext[2], col_dnd, "true");
  set_extension(ext[2], col_disturb, "201");
  EXPECT_FALSE(account_can_be_called(ext[2]));  // on DND for everybody
  set_extension(ext[2], col_dnd, "");
  set_extension(ext[2], col_lines, "1");
  // One call on an extension with one line leaves none free.
  leg("x@h", "", ext[2], d1);
  EXPECT_FALSE(account_can_be_called(ext[2]));
}

TEST_F(handover, cell_call_keeps_the_target_number) {
  set_extension(ext[2], col_cell_conn, "9");
  attendant at(str("a@h"));
  at.target = ext[2];
  // Preset to a value of its own, so the check below shows that a failed start leaves it
  // untouched.
  at.failover_index = 3;
  forget_log();
  // No dial plan yet: the outbound call does not start.
  EXPECT_FALSE(at.call_cell(str("+12125550199")));
  EXPECT_EQ(t(at.forward_to), "+12125550199");
  EXPECT_EQ(at.failover_index, 3);
  EXPECT_EQ(
      stand_ins("extcall::start"),
      std::vector<std::string>{"extcall::start: " + std::to_string(a) + " " +
                               std::to_string(ext[2]) + " +12125550199"});
}

// With a dial plan the cell-phone fork goes out over trunk T1; its 503
// under "only_5xx" gives a leg on T2 with the failover index advanced, under
// "never" no further leg.
TEST_F(handover, cell_fork_fails_over_to_the_next_trunk) {
  // Both entries match any number, and the preference decides the order: 10 leads to T1 and 20 to
  // T2.
  int plan = dial_plan.new_row(false);
  dial_plan.set(plan, col_name, str("office"), true, false);
  domains.set(d1, col_default_dialplan, str(plan, 1), true, false);
  for (int i = 0; i < 2; i++) {
    int e = dial_plan_entry.new_row(false);
    dial_plan_entry.set(e, col_id, str(plan, 1), false, false);
    dial_plan_entry.set(e, col_preference, str(i ? "20" : "10"), false, false);
    dial_plan_entry.set(e, col_trunk, str(i ? t2 : t1, 1), false, false);
    dial_plan_entry.set(e, col_pattern, str("*"), true, false);
  }
  trunks.set(t1, col_reg_registrar, str("gw1.example"), false, false);
  trunks.set(t2, col_reg_registrar, str("gw2.example"), false, false);
  trunks.set(t2, col_domain, str(d1, 1), true, false);
  for (const char* mode : {"only_5xx", "never"}) {
    SCOPED_TRACE(mode);
    // The mode is set on the trunk that fails, so T1 alone decides whether the call may move on.
    trunks.set(t1, col_failover, str(mode), true, false);
    calls.clear();
    // The row from SetUp() was removed by the clear, so the default caller has to be made again.
    a = caller("a@h", a_from, ext[1]);
    {
      attendant at(str("a@h"));
      at.target = ext[2];
      ASSERT_TRUE(at.call_cell(str("+12125550199")));
      // The index now holds the preference of the entry in use, which is where the search for the
      // next trunk goes on.
      EXPECT_EQ(at.failover_index, 10);
    }
    auto sent = bus.drain();
    ASSERT_EQ(count(sent, "StartDialog"), 1);
    std::string leg;
    for (const auto& m : sent)
      if (m.name == "StartDialog") leg = m.child("CallID");
    // The response is addressed to the leg, not to the caller. Call control has to find the
    // attendant through the leg's call.
    call_event failure;
    failure.call_id = str(leg.c_str());
    failure.code = 503;
    failure.explanation = str("Service Unavailable");
    failure.method = str("INVITE");
    handle_call_response(failure);
    sent = bus.drain();
    bool on_t2 = false;
    for (const auto& m : sent)
      on_t2 |=
          m.name == "StartDialog" && m.child("Trunk") == std::to_string(t2);
    EXPECT_EQ(on_t2, std::string(mode) == "only_5xx");
    // Moving to T2 advances the stored index from 10 to 20, kept on the caller's row because the
    // first attendant object is gone.
    if (on_t2) EXPECT_EQ(t(calls.get(a, col_ivr_var5)), "20");
  }
}

// The alias is compared with the extension on the row, so 201 fits and an empty text never does.
// Once the column is cleared, 201 no longer fits either.
TEST_F(treatment, caller_extension_and_missed_calls) {
  int row = ringing_call(caller_kinds[0]);
  attendant at(str("b@h"));
  EXPECT_TRUE(at.is_caller_extension(str("201")));
  EXPECT_FALSE(at.is_caller_extension(str("202")));
  EXPECT_FALSE(at.is_caller_extension(str("")));
  calls.set(row, col_extension, str(), false, false);
  EXPECT_FALSE(at.is_caller_extension(str("201")));
  forget_log();
  at.report_missed_call();
  // Without a target there is no extension to tell, so nothing is sent.
  EXPECT_TRUE(stand_ins("send_missed_call_email").empty());
  at.target = ext[2];
  at.report_missed_call();
  EXPECT_EQ(stand_ins("send_missed_call_email"),
            std::vector<std::string>{
                "send_missed_call_email: " + std::to_string(ext[2]) + " " +
                std::to_string(row)});
}

TEST_F(handover, ringing_settles_the_callbacks_between_the_two) {
  // Adds a callback booked by the first account for the second; 0 leaves the booking account
  // empty, as for an outside caller.
  auto add = [](int fuser, int tuser) {
    int r = autocallback.new_row(false);
    autocallback.set(r, col_fuser, fuser ? str(fuser, 1) : str(), false, false);
    autocallback.set(r, col_tuser, str(tuser, 1), false, false);
    return r;
  };
  // One booking in each direction. When 201 rings 202 the two are in touch, so both are settled,
  // while bookings with a third party or from outside stay.
  int to_202 = add(ext[1], ext[2]), to_201 = add(ext[2], ext[1]);
  int others[] = {add(ext[3], ext[2]), add(ext[1], ext[3]), add(0, ext[2])};
  hand_over(ext[2]);
  EXPECT_FALSE(autocallback.row_exists(to_202));
  EXPECT_FALSE(autocallback.row_exists(to_201));
  for (int r : others) EXPECT_TRUE(autocallback.row_exists(r));

  to_202 = add(ext[1], ext[2]);
  int row = caller("o@h", "<sip:+12125550100@x.example>", 0);
  hand_over(ext[2], row);
  EXPECT_TRUE(autocallback.row_exists(to_202));
  // The three others and the new one remain: a call from outside settles nothing between
  // extensions.
  EXPECT_EQ(autocallback.size(), 4);
}

}  // namespace
