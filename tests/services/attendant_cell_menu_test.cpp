// The cell-phone menu, the callback offer and the end of call screening,
// driven at the bus with the keys the core reports.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../callcontrol/leg_fixture.h"
#include "bus/dispatch.h"
#include "callcontrol/dialog_event_messages.h"
#include "callcontrol/feature_entries.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "features/entries.h"
#include "foundation/clock.h"
#include "services/attendant.h"
#include "services/entries.h"

namespace {

using lines = std::vector<std::string>;
// Call ID of the attendant call under test. ended() and played() match on it, so commands sent for
// other legs such as "other@h#9" or for the phones do not count.
const char* const key = "a@h#1";

// The arguments of one wakeup_schedule call, held as standard types so that the tests can compare
// them with plain literals.
struct booked_callback {
  uint64_t due = 0;
  int account = 0;
  std::string purpose, number, extra;
};
// Global because wakeup_schedule is given a plain function, which cannot reach the fixture.
// SetUp() empties it, and the options test empties it again before each key.
std::vector<booked_callback> wakeups;
void record_wakeup(time_ms due, int account, const str& purpose,
                   const str& number, const str& extra) {
  wakeups.push_back({due.value, account, s(purpose), s(number), s(extra)});
}

struct cell_menu : leg_fixture {
  soap_route saved[ctrl_soap_route_count];
  // Row of the call made last. call() overwrites it and state() reads it, so both follow the
  // newest call only.
  int row = 0;

  void SetUp() override {
    leg_fixture::SetUp();
    fill_service_entries();
    fill_feature_entries();
    stand_in::keep_mailbox_calls();
    // Installed after the two fill calls, so that an entry they write cannot replace the recorder.
    call_features.wakeup_schedule = record_wakeup;
    wakeups.clear();
    // Copied before set_dialog_event_handlers() runs, and put back in TearDown(). The route table
    // is global, so taken later the copy would carry this test's handlers into the next one.
    std::memcpy(saved, ctrl_soap_routes, sizeof saved);
    set_dialog_event_handlers();
    // Gives every registration to 202. the_screened_call counts on this when it expects two legs,
    // and the_screened_call_gives_up takes the registrations away again.
    for (int r : registrations.rows(table::all, 0, false))
      registrations.set(r, col_tuser, str(ext[2], 1), true, false);
  }
  void TearDown() override {
    std::memcpy(ctrl_soap_routes, saved, sizeof saved);
    leg_fixture::TearDown();
  }

  // A call to the attendant 100 with 202 as its target; from 201 when
  // extension is set, else from an outside number.
  int call(const char* state, int account, bool extension) {
    // An outside caller gets extension 0, so the row names no calling extension and only the From
    // header tells who calls.
    row = leg(key, "", extension ? ext[1] : 0, d1);
    calls.set(row, col_type, str("attendant"), false, false);
    // Account 0 leaves the column unset, which makes a plain call without an attendant account.
    // The "*" key is tested on both kinds.
    if (account) calls.set(row, col_ivr_user, str(account, 1), false, false);
    calls.set(row, col_from,
              str(extension ? "<sip:201@d1.example>;tag=f1"
                            : "\"Cell\" <sip:2125550177@d1.example>;tag=f1"),
              false, false);
    calls.set(row, col_to, str("<sip:100@d1.example>"), false, false);
    calls.set(row, col_lang, str("en"), false, false);
    calls.set(row, col_state, str("connected"), false, false);
    calls.set(row, col_ivr_state, str(state), false, false);
    // The number is followed by a space in this column. A call without a target holds "0 " in the
    // same form.
    calls.set(row, col_ivr_var1, str::format("%d ", ext[2]), false, false);
    return row;
  }
  std::string state() { return col(row, col_ivr_state); }
  // True when the call got a final state command with this code and no file to play. A state
  // command that starts a prompt is therefore not taken for the end of the call.
  static bool ended(const std::vector<bus_command>& sent, const char* code) {
    for (const bus_command& m : sent)
      if (m.name == "SetDialogState" && m.child("CallID") == key &&
          m.child("StateCode") == code && m.child("PlayFile").empty())
        return true;
    return false;
  }
  // Gives one entry for each SetDialogState of the call, with an empty string where no file is
  // named. An empty result thus means that the key caused no state command at all.
  static lines played(const std::vector<bus_command>& sent) {
    lines out;
    for (const bus_command& m : sent)
      if (m.name == "SetDialogState" && m.child("CallID") == key)
        out.push_back(m.child("PlayFile"));
    return out;
  }
};

// The position in the options string is the key. With "ocl", key 1 dials out, key 2 books a
// callback, key 3 leads on, and keys 4 and 5 do nothing. The callback needs a calling card in the
// domain and the mailbox entry needs the target's mailbox. Credit adds no option but changes what
// the last one does.
TEST_F(cell_menu, options_by_what_the_domain_and_target_offer) {
  const struct {
    bool card;
    bool mailbox;
    const char* credit;
    const char* options;  // o outbound, c callback, m mailbox, l last
  } cases[] = {
      {true, true, "", "ocml"},     {true, false, "", "ocl"},
      {false, true, "3.05", "oml"}, {false, false, "3.05", "ol"},
      {false, false, "", "ol"},
  };
  for (const auto& c : cases) {
    // Five keys are one more than the longest menu has, so each case also tries at least one key
    // without an option.
    for (int k = 1; k <= 5; ++k) {
      std::string what = std::string(c.options) + " key " + std::to_string(k);
      SCOPED_TRACE(what);
      int card = 0;
      if (c.card) {
        // Two calling cards: the lowest account is the one named.
        int r = callingcards.new_row(false);
        card = add_account(d1, t_callingcards, "801", r);
      } else {
        // The fixture's own card has to go too, or the domain would still offer the callback.
        users.delete_row(card_account);
      }
      set_extension(ext[2], col_mb_enable, c.mailbox ? "true" : "false");
      set_extension(ext[2], col_cell, "+12125550177 +12125550178");
      users.set(ext[2], col_credit, str(c.credit), false, false);
      call("cell_calling", attendant_account, false);
      forget_log();
      wakeups.clear();
      auto sent = bus.dtmf(key, std::to_string(k));
      // A key past the end of the string gives 0 and lands in the default branch: with "ol" and
      // key 3, 3 <= 2 is false.
      char option =
          k <= static_cast<int>(std::strlen(c.options)) ? c.options[k - 1] : 0;
      switch (option) {
        case 'o':
          EXPECT_EQ(t(calls.get(row, col_type)), "extcall");
          EXPECT_EQ(t(calls.get(row, col_ivr_state)), "enter_pin");
          break;
        case 'c':
          ASSERT_EQ(wakeups.size(), 1u);
          EXPECT_EQ(wakeups[0].account, ext[2]);
          EXPECT_EQ(wakeups[0].purpose, "callback");
          EXPECT_EQ(wakeups[0].number, "+12125550177");
          EXPECT_EQ(wakeups[0].extra, std::to_string(card_account));
          // The callback is due ten seconds after the key press. The clock is read again here,
          // later than the booking, and the two seconds of tolerance cover that gap.
          EXPECT_NEAR(static_cast<double>(wakeups[0].due),
                      static_cast<double>(time_ms_now().value + 10000), 2000);
          EXPECT_TRUE(ended(sent, "487"));
          break;
        case 'm':
          EXPECT_EQ(stand_ins("mailbox::start"),
                    lines{"mailbox::start: " + std::string(key) + " 1"});
          EXPECT_EQ(stand_ins("set_diversion"),
                    lines{"set_diversion: " + std::to_string(row) + " " +
                          std::to_string(ext[2]) + " unconditional"});
          EXPECT_EQ(col(row, col_type), "mailbox");
          break;
        case 'l':
          // With credit on the extension the last option reads the balance; without it the caller
          // goes on to the normal welcome.
          if (*c.credit) {
            EXPECT_EQ(state(), "read_balance");
            ASSERT_FALSE(played(sent).empty());
            EXPECT_NE(played(sent).back().find("ex_your_credit"),
                      std::string::npos);
          } else {
            EXPECT_EQ(state(), "welcome");
            EXPECT_EQ(col(row, col_state), "connected");
            ASSERT_FALSE(played(sent).empty());
            EXPECT_NE(played(sent).back().find("aa_welcome_auto.wav"),
                      std::string::npos);
          }
          break;
        default:  // no such option: only the timers
          EXPECT_EQ(state(), "cell_calling");
          EXPECT_TRUE(played(sent).empty());
          EXPECT_TRUE(wakeups.empty());
      }
      // Runs for every key: no option other than the callback may book a wake-up.
      EXPECT_TRUE(option == 'c' || wakeups.empty());
      calls.clear();
      // Puts the cards back as the next round needs them. A re-created card gets a new account, so
      // card_account has to be updated because the callback check compares with it.
      if (card) users.delete_row(card);
      if (!c.card) card_account = add_account(d1, t_callingcards, "800", 0);
    }
  }
}

// Outbound dialling goes out as the extension unless disa_cid is "false":
// the call then carries 202 as its extension.
TEST_F(cell_menu, outbound_goes_out_as_the_extension_unless_disa_cid_is_off) {
  // An empty setting counts as on, so "" and "true" expect the same.
  const struct {
    const char* disa_cid;
    bool as_extension;
  } cases[] = {{"", true}, {"true", true}, {"false", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.disa_cid);
    domains.set(d1, col_disa_cid, str(c.disa_cid), false, false);
    call("cell_calling", attendant_account, false);
    bus.dtmf(key, "1");
    EXPECT_EQ(t(calls.get(row, col_extension)) == std::to_string(ext[2]),
              c.as_extension);
    EXPECT_EQ(t(calls.get(row, col_type)), "extcall");
    calls.clear();
  }
}

// The options test stops at "enter_pin" after the same key. With a trusted caller ID the PIN step
// is skipped and the dialogue is already at "numw".
TEST_F(cell_menu, outbound_at_the_number_step_when_the_caller_id_is_trusted) {
  domains.set(d1, col_trust_callerid, str::t, false, false);
  call("cell_calling", attendant_account, false);
  bus.dtmf(key, "1");
  EXPECT_EQ(t(calls.get(row, col_ivr_state)), "numw");
}

// Both offer states must book alike. A callback to an idle target is active at once, while one to
// a target in a call is stored with "false". An extension is stored by account in col_fuser; an
// outside caller leaves that empty and is known by the number alone.
TEST_F(cell_menu, booking_a_callback) {
  const struct {
    const char* what;
    bool extension;
    bool target_busy;
    const char* fuser;  // "" or "201"
    const char* number;
    const char* active;
  } cases[] = {
      {"extension, target idle", true, false, "201", "201", "true"},
      {"outside caller, target in a call", false, true, "", "+12125550177",
       "false"},
  };
  for (const char* offer : {"ask_cb", "ask_cb2"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(offer) + " " + c.what);
      autocallback.clear();
      call(offer, attendant_account, c.extension);
      // Must exist before the key is pressed, since the booking depends on whether 202 has a call
      // at that moment.
      if (c.target_busy) leg("other@h#9", "", ext[2], d1);
      uint64_t before = time_ms_now().value;
      auto sent = bus.dtmf(key, "1");
      uint64_t after = time_ms_now().value;
      // Fatal on failure, because the next line dereferences the first row.
      ASSERT_EQ(autocallback.size(), 1);
      int r = *autocallback.rows(table::all, 0, false).begin();
      // Any non-empty value stands for the account of 201; the text itself is not looked up.
      std::string fuser = *c.fuser ? std::to_string(ext[1]) : "";
      EXPECT_EQ(s(autocallback.get(r, col_fuser)), fuser);
      EXPECT_EQ(s(autocallback.get(r, col_number)), c.number);
      EXPECT_EQ(s(autocallback.get(r, col_tuser)), std::to_string(ext[2]));
      EXPECT_EQ(s(autocallback.get(r, col_active)), c.active);
      // The time's text form: seconds, a dot, the milliseconds.
      std::string text = s(autocallback.get(r, col_ts));
      size_t dot = text.find('.');
      ASSERT_NE(dot, std::string::npos) << text;
      // "12.345" becomes 12 * 1000 + 345 = 12345 ms, which must lie between the clock readings
      // taken around the key press.
      uint64_t ts = std::stoull(text.substr(0, dot)) * 1000 +
                    std::stoull(text.substr(dot + 1));
      EXPECT_GE(ts, before);
      EXPECT_LE(ts, after);
      EXPECT_EQ(state(), "callback_active");
      // The key only starts the confirmation. The call ends with 487 when that prompt has finished
      // playing.
      EXPECT_TRUE(ended(bus.media_end(key), "487"));
      calls.clear();
    }
  }
  autocallback.clear();
}

TEST_F(cell_menu, other_keys_of_the_callback_offer) {
  // Key 2: the mailbox by deflection when it is on.
  call("ask_cb", attendant_account, true);
  bus.dtmf(key, "2");
  EXPECT_EQ(stand_ins("set_diversion"),
            lines{"set_diversion: " + std::to_string(row) + " " +
                  std::to_string(ext[2]) + " deflection"});
  calls.clear();
  // Needed so that the empty list below speaks of the second call only; the first one did set a
  // diversion.
  forget_log();
  set_extension(ext[2], col_mb_enable, "false");
  call("ask_cb2", attendant_account, true);
  bus.dtmf(key, "2");
  EXPECT_TRUE(stand_ins("set_diversion").empty());
  EXPECT_EQ(state(), "ask_cb2");
  // "*": the menu with an attendant account, nothing on a plain call.
  bus.dtmf(key, "*");
  EXPECT_EQ(state(), "ask_extension");
  calls.clear();
  // Account 0 makes this a plain call. It has no menu to return to, so "*" plays nothing and
  // leaves the state alone.
  call("ask_cb2", 0, true);
  EXPECT_TRUE(played(bus.dtmf(key, "*")).empty());
  EXPECT_EQ(state(), "ask_cb2");
  EXPECT_EQ(autocallback.size(), 0);
}

TEST_F(cell_menu, the_screened_call) {
  set_extension(ext[2], col_mb_timeout, "15");
  call("ask2", attendant_account, false);
  calls.set(row, col_ivr_var2, str("recordings/anonymous4.wav"), false, false);
  // Overrides the "connected" set by call(). The key is expected to move the row from here to
  // "alerting".
  calls.set(row, col_state, str("ringing"), false, false);
  auto sent = bus.dtmf(key, "#");
  // A SetRecording command with an empty file name stops the recording named "recname".
  bool stopped = false;
  for (const bus_command& m : sent)
    stopped |= m.name == "SetRecording" && m.child("ID") == "recname" &&
               m.child("RecordFile").empty();
  EXPECT_TRUE(stopped);
  // Only timers with an expiry are collected. The extension's mailbox timeout of 15 seconds has to
  // appear as 15000 ms, and no other timer may be armed.
  lines timers;
  for (const bus_command& m : sent)
    if (m.name == "SetDialogTimeout" && m.has("Expires"))
      timers.push_back(m.child("Arg1") + " " + m.child("Expires"));
  EXPECT_EQ(timers, (lines{"mailbox 15000"}));
  EXPECT_EQ(col(row, col_state), "alerting");
  int legs = 0;
  for (const bus_command& m : sent) {
    if (m.name != "StartDialog") continue;
    ++legs;
    // The phones get the caller's From unchanged, tag included, and the legs listen for keys.
    EXPECT_EQ(m.child("From"), "\"Cell\" <sip:2125550177@d1.example>;tag=f1");
    EXPECT_EQ(m.child("AnalyseDTMF"), "true");
  }
  EXPECT_EQ(legs, 2);
  EXPECT_EQ(state(), "ask3");
  EXPECT_EQ(col(row, col_from), "\"Cell\" <sip:2125550177@d1.example>;tag=f1");
  // Nothing is stored for calling back, unlike the plain call of an extension, which leaves its
  // caller in this setting.
  EXPECT_TRUE(get_extension_setting(ext[2], col_call_return).empty());
}

// Two things can go wrong between the recording and the ringing: 202 has lost its phones, or its
// only line has been taken. Either way no leg may start, and the caller goes to 202's mailbox as
// "unavailable".
TEST_F(cell_menu, the_screened_call_gives_up) {
  const struct {
    const char* what;
    bool registered;
    const char* lines_setting;
    const char* line;
  } cases[] = {
      {"no registration", false, "",
       "Attendant: Registration lost while anonymous call intercept"},
      {"no free line", true, "1",
       "Attendant: Extension has too many calls to complete anonymous "
       "intercept"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (int r : registrations.rows(table::all, 0, false))
      registrations.set(r, col_tuser, c.registered ? str(ext[2], 1) : str::null,
                        true, false);
    set_extension(ext[2], col_lines, c.lines_setting);
    call("ask2", attendant_account, false);
    // This leg uses up the single line that the setting allows.
    if (*c.lines_setting) leg("other@h#9", "", ext[2], d1);
    forget_log();
    auto sent = bus.dtmf(key, "#");
    EXPECT_TRUE(logged_at(c.line, 5));
    for (const bus_command& m : sent) EXPECT_NE(m.name, "StartDialog");
    // The unavailable treatment: 202's mailbox.
    EXPECT_EQ(stand_ins("set_diversion"),
              lines{"set_diversion: " + std::to_string(row) + " " +
                    std::to_string(ext[2]) + " unavailable"});
    calls.clear();
  }
}

}  // namespace
