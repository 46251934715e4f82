// Call control hands a routed call to the service of the account's type
// through the service entries; a type whose library set none is refused
// 404 rather than left in silence.
#include "callcontrol/service_entries.h"

#include "callcontrol/routing.h"
#include "leg_fixture.h"

namespace {

struct ServiceEntries : leg_fixture {};

TEST_F(ServiceEntries, RoutedCallReachesTheServiceOrIsRefused) {
  int hunt = add_account(d1, t_hunts, "300", hunts.new_row(false));
  for (bool filled : {true, false}) {
    if (!filled) clear_service_entries();
    int row = leg("r@h#1", "", ext[1], d1);
    calls.set(row, col_from, str("<sip:201@d1.example>"), false, false);
    bus.clear();
    forget_log();
    route_call(ext[1], row, str("sip:300@d1.example"),
               str("<sip:300@d1.example>"));
    std::vector<bus_command> sent = bus.drain();
    if (filled) {
      EXPECT_EQ(stand_ins("hunt_group::start"),
                std::vector<std::string>{"hunt_group::start: r@h#1"});
      EXPECT_EQ(col(row, col_type), "hunt");
      EXPECT_EQ(col(row, col_ivr_user), std::to_string(hunt));
      calls.delete_row(row);
    } else {
      ASSERT_FALSE(sent.empty());
      EXPECT_EQ(sent.back().name, "SetDialogState");
      EXPECT_EQ(sent.back().child("StateCode"), "404");
      EXPECT_FALSE(calls.row_exists(row));
    }
  }
}

// An account whose own row is gone (the room of a conference number
// removed from conferences, ...) is refused 404 at once, for every type
// with a table of its own; it is never answered and left in silence.
TEST_F(ServiceEntries, AccountWithoutItsRowIsRefusedAtOnce) {
  struct kind {
    const str& type;
    table& rows;
  };
  const kind kinds[] = {
      {t_extensions, extensions},
      {t_attendants, attendants},
      {t_callingcards, callingcards},
      {t_hunts, hunts},
      {t_conferences, conferences},
      {t_hoots, hoots},
      {t_srvflags, srvflags},
      {t_ivrnodes, ivrnodes},
      {t_acds, acds},
  };
  int n = 0;
  for (const kind& k : kinds) {
    std::string number = std::to_string(500 + n++);
    int id = k.rows.new_row(false);
    add_account(d1, k.type, number.c_str(), id);
    k.rows.delete_row(id);
    std::string key = "m" + std::to_string(n) + "@h#1";
    int row = leg(key.c_str(), "", ext[1], d1);
    calls.set(row, col_from, str("<sip:201@d1.example>"), false, false);
    bus.clear();
    forget_log();
    std::string to = "sip:" + number + "@d1.example";
    route_call(ext[1], row, str(to.c_str()), str(("<" + to + ">").c_str()));
    std::vector<bus_command> sent = bus.drain();
    ASSERT_FALSE(sent.empty()) << k.type.c_str();
    EXPECT_EQ(sent.back().name, "SetDialogState") << k.type.c_str();
    EXPECT_EQ(sent.back().child("StateCode"), "404") << k.type.c_str();
    EXPECT_FALSE(calls.row_exists(row)) << k.type.c_str();
    EXPECT_TRUE(stand_ins("hunt_group::start").empty()) << k.type.c_str();
  }
}

// Entries of a type replace the earlier ones; the table holds a bounded
// number of types and refuses one more.
TEST_F(ServiceEntries, SettingReplacesAndTheTableIsBounded) {
  clear_service_entries();
  service_entries first, second;
  first.on_stat_cleared = [](const str&) {};
  EXPECT_TRUE(set_service_entries(str("t0"), first));
  EXPECT_TRUE(set_service_entries(str("t0"), second));
  EXPECT_EQ(find_service_entries(str("t0"))->on_stat_cleared, nullptr);
  for (int i = 1; i < service_type_limit; ++i)
    EXPECT_TRUE(set_service_entries(str::format("t%d", i), second));
  EXPECT_FALSE(set_service_entries(str("one more"), second));
  EXPECT_EQ(find_service_entries(str("one more")), nullptr);
  EXPECT_EQ(find_service_entries(str("unknown")), nullptr);
}

}  // namespace
