// Automatic callbacks: which party becoming idle starts which request, the
// waiting extension's do-not-disturb and phones, the rows a start deletes,
// and the idle trigger of the dialog-state refresh.
#include <gtest/gtest.h>

#include "../callcontrol/leg_fixture.h"
#include "callcontrol/calls.h"
#include "callcontrol/dial_plan.h"
#include "callcontrol/extension_settings.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "features/entries.h"
#include "provisioning/active_calls.h"
#include "services/do_not_disturb.h"
#include "services/entries.h"

namespace {

struct callbacks : leg_fixture {
  // 202 (two phones) waits for 201.
  void SetUp() override {
    leg_fixture::SetUp();
    fill_service_entries();
    fill_feature_entries();
    for (int r : {1, 2}) {
      registrations.set(r, col_tuser, str(ext[2], 1), false, false);
      registrations.set(r, col_callid, str(("reg" + std::to_string(r)).c_str()),
                        false, false);
    }
  }
  int book(int waiting, int called, bool active, const char* number = "") {
    int r = autocallback.new_row(false);
    autocallback.set(r, col_fuser, waiting ? str(waiting, 1) : str(), false,
                     false);
    autocallback.set(r, col_number, str(number), false, false);
    autocallback.set(r, col_tuser, str(called, 1), false, false);
    autocallback.set(r, col_active, active ? str::t : str::f, false, false);
    return r;
  }
  int busy(int account) {
    static int n = 0;
    return leg(("busy" + std::to_string(++n)).c_str(), "", account, d1);
  }
  int rung() {
    int n = 0;
    for (const bus_command& c : bus.drain()) n += c.name == "StartDialog";
    return n;
  }
  void reset() {
    autocallback.clear();
    calls.clear();
    bus.drain();
  }
};

TEST_F(callbacks, which_idle_party_starts_which_request) {
  struct {
    const char* name;
    bool active;        // the request's active column
    bool called_busy;   // 201 still has a call
    bool waiting_busy;  // 202 still has a call
    int idle;           // the account whose check runs
    bool starts;
  } cases[] = {
      {"busy cb, waiting idle, called busy", false, true, false, 2, false},
      {"busy cb, waiting idle, both free", false, false, false, 2, true},
      {"busy cb, called idle, waiting free", false, false, false, 1, true},
      {"busy cb, called idle, waiting busy", false, false, true, 1, false},
      {"no-answer cb, waiting idle", true, false, false, 2, false},
      {"no-answer cb, called idle", true, false, false, 1, true},
  };
  for (const auto& c : cases) {
    reset();
    int row = book(ext[2], ext[1], c.active);
    if (c.called_busy) busy(ext[1]);
    if (c.waiting_busy) busy(ext[2]);
    check_auto_callback(ext[c.idle]);
    EXPECT_EQ(rung(), c.starts ? 2 : 0) << c.name;
    EXPECT_EQ(autocallback.row_exists(row), !c.starts) << c.name;
  }
}

TEST_F(callbacks, the_waiting_extension_must_be_reachable) {
  struct {
    const char* name;
    const char* dnd;
    const char* disturb;  // the waiting extension's own exceptions
    bool phones;
    bool starts;
  } cases[] = {
      {"dnd", "true", "", true, false},
      {"dnd, called admitted", "true", "201", true, true},
      {"dnd, everyone admitted", "true", "*", true, true},
      {"dnd in capitals is off", "TRUE", "", true, true},
      {"no phone", "", "", false, false},
  };
  for (const auto& c : cases) {
    reset();
    set_extension(ext[2], col_dnd, c.dnd);
    set_extension(ext[2], col_disturb, c.disturb);
    for (int r : {1, 2})
      registrations.set(r, col_tuser, str(c.phones ? ext[2] : ext[5], 1), false,
                        false);
    int row = book(ext[2], ext[1], false);
    check_auto_callback(ext[1]);
    EXPECT_EQ(rung(), c.starts ? 2 : 0) << c.name;
    EXPECT_EQ(autocallback.row_exists(row), !c.starts) << c.name;
  }
}

TEST_F(callbacks, a_start_rings_the_waiting_party_as_the_free_one_calling) {
  int row = book(ext[2], ext[1], false);
  int back = book(ext[1], ext[2], false);
  int other = book(ext[3], ext[1], false);
  check_auto_callback(ext[1]);
  auto sent = bus.drain();
  EXPECT_FALSE(autocallback.row_exists(row));
  EXPECT_FALSE(autocallback.row_exists(back));
  EXPECT_TRUE(autocallback.row_exists(other));
  int legs = 0;
  for (const bus_command& c : sent) {
    if (c.name != "StartDialog") continue;
    legs++;
    EXPECT_NE(c.child("From").find("sip:201@d1.example"), std::string::npos);
    EXPECT_NE(c.child("To").find("sip:202@d1.example"), std::string::npos);
  }
  EXPECT_EQ(legs, 2);
  int call = calls.find(col_type, str("caller"));
  ASSERT_TRUE(call);
  EXPECT_EQ(col(call, col_ivr_state), "camp");
  EXPECT_EQ(col(call, col_ivr_var1), std::to_string(ext[1]));
  EXPECT_EQ(col(call, col_ivr_var2), "30");
  EXPECT_EQ(col(call, col_ivr_var6), "true");
}

TEST_F(callbacks, an_outside_caller_is_rung_at_its_number) {
  // Through the called extension's dial plan: without an entry for the
  // number the new call ends at once without a leg; with one, a trunk leg
  // rings the number under the extension's identity.
  int plan = dial_plan.new_row(false);
  dial_plan.set(plan, col_name, str("office"), true, false);
  domains.set(d1, col_default_dialplan, str(plan, 1), true, false);
  trunks.set(t1, col_reg_registrar, str("gw1.example"), true, false);
  for (bool road : {false, true}) {
    reset();
    forget_log();
    forget_dial_entry_verdicts();
    if (road) {
      int e = dial_plan_entry.new_row(false);
      dial_plan_entry.set(e, col_id, str(plan, 1), false, false);
      dial_plan_entry.set(e, col_preference, str("10"), false, false);
      dial_plan_entry.set(e, col_trunk, str(t1, 1), false, false);
      dial_plan_entry.set(e, col_pattern, str("*"), true, false);
    }
    int row = book(0, ext[1], false, "+12125550100");
    check_auto_callback(ext[1]);
    EXPECT_FALSE(autocallback.row_exists(row)) << road;
    auto lines = stand_ins("extcall::start");
    ASSERT_EQ(lines.size(), 1u) << road;
    EXPECT_NE(lines[0].find("+12125550100"), std::string::npos) << road;
    auto sent = bus.drain();
    int legs = 0;
    for (const bus_command& c : sent) {
      if (c.name != "StartDialog") continue;
      legs++;
      EXPECT_NE(c.child("URI").find("2125550100@gw1.example"),
                std::string::npos);
      EXPECT_EQ(c.child("Trunk"), std::to_string(t1));
      EXPECT_NE(c.child("Identity").find("sip:201@"), std::string::npos);
    }
    int call = calls.find(col_type, str("caller"));
    if (!road) {
      EXPECT_EQ(legs, 0);
      EXPECT_EQ(calls.row_count(), 0);
      continue;
    }
    EXPECT_EQ(legs, 1);
    ASSERT_TRUE(call);
    EXPECT_EQ(col(call, col_ivr_state), "camp");
    EXPECT_EQ(col(call, col_ivr_var3), "+12125550100");
    EXPECT_EQ(col(call, col_ivr_files), "10 +12125550100");
  }
  forget_dial_entry_verdicts();
}

TEST_F(callbacks, idle_trigger_of_the_dialog_state_refresh) {
  book(ext[2], ext[1], false);
  // 201 answered a call of 203: its leg is a secondary leg, the state lives
  // on the primary.
  int primary = leg("p@h", "", ext[3], d1);
  calls.set(primary, col_state, str("connected"), false, false);
  int received = leg("p@h#2", "p@h", ext[1], d1);
  refresh_active_calls(ext[1]);
  EXPECT_EQ(t(get_extension_setting(ext[1], col_active_calls)), "1");
  EXPECT_EQ(rung(), 0);
  // On hold it is still a call.
  calls.set(primary, col_state, str("onhold"), false, false);
  refresh_active_calls(ext[1]);
  EXPECT_EQ(rung(), 0);
  EXPECT_EQ(t(get_extension_setting(ext[1], col_active_calls)), "1");
  // The call ends: the callback starts, and the count is stored.
  calls.delete_row(received);
  calls.delete_row(primary);
  refresh_active_calls(ext[1]);
  EXPECT_EQ(rung(), 2);
  EXPECT_EQ(t(get_extension_setting(ext[1], col_active_calls)), "0");
  // From 0 to 0 nothing more.
  book(ext[2], ext[1], false);
  refresh_active_calls(ext[1]);
  EXPECT_EQ(rung(), 0);
}

}  // namespace
