/*
 * Matches a caller's number to the extension that has it as its cell phone, and decides whether a
 * call may also fork to that phone. The tests write account and domain settings, call
 * find_extension_by_cell or cell_phone_allowed, and compare the result; the second also returns
 * the cell number and its delay setting through its last two arguments. The hours fixture builds
 * on the first one: it enters a zone into the shared zone_map, takes it out again in TearDown, and
 * lays the weekly hours around the current minute.
 */
#include "services/cell_phone.h"

#include <string>

#include "../support/pbx_config.h"
#include "foundation/clock.h"
#include "foundation/date_text.h"
#include "foundation/timezone.h"

namespace {

struct cell_phone : pbx_config {
  // The users row of an account holds the number of its extensions row in col_id.
  // cell_phone_allowed takes both numbers, and they must belong together.
  int ext_row(int account) { return users.get(account, col_id).to_int(); }
  // The From header is enough here: it is what tells whether the call comes from the cell phone
  // itself.
  int call_from(const char* from) {
    int r = calls.new_row(false);
    calls.set(r, col_from, str(from), false, false);
    return r;
  }
};

TEST_F(cell_phone, extension_by_cell_number) {
  set_extension(ext[1], col_cell, "+12125551234");
  // Exactly the last seven digits of +4930123456789, so this extension is found by that number
  // only while the domain setting is on.
  set_extension(ext[2], col_cell, "3456789");
  set_extension(ext[3], col_cell, "12345");
  // 345 is the tail of 12345 and of 0012345. No case expects this extension, which shows that a
  // stored number is not matched as a mere ending.
  set_extension(ext[4], col_cell, "345");
  // The setting must read "true" in lower case; "TRUE" counts as off. The number 0012345 has seven
  // digits, which are compared as a whole and so do not match 12345.
  const struct {
    const char* seven_digits;
    const char* number;
    int expected;  // index into ext, 0 for none
  } cases[] = {
      {"", "+12125551234", 1},
      {"true", "+12125551234", 1},
      {"true", "+4930123456789", 2},  // by its last seven digits
      {"", "+4930123456789", 0},
      {"TRUE", "+4930123456789", 0},
      {"true", "12345", 3},  // short numbers are looked up in full
      {"true", "0012345", 0},
      {"true", "", 0},  // extensions without cell do not match
      {"", "", 0},
  };
  for (const auto& c : cases) {
    domains.set(d1, col_seven_digits, str(c.seven_digits), true, false);
    EXPECT_EQ(find_extension_by_cell(d1, str(c.number)),
              c.expected ? ext[c.expected] : 0)
        << c.seven_digits << " " << c.number;
  }
}

TEST_F(cell_phone, same_cell_number_in_two_domains) {
  // The d2 extension comes first in row order.
  int other = add_extension(d2, "301");
  int first = users.get(other, col_id).to_int();
  // Written straight to the row, so the number is in the table before the d1 extension exists.
  extensions.set(first, col_cell, str("+4930111"), true, false);
  // A later extensions row in d1 with the same number.
  int mine = add_extension(d1, "206");
  set_extension(mine, col_cell, "+4930111");
  // The test depends on this order: the lookup in d1 must meet the d2 row first, pass over it and
  // go on to its own.
  ASSERT_LT(first, ext_row(mine));
  EXPECT_EQ(find_extension_by_cell(d1, str("+4930111")), mine);
  EXPECT_EQ(find_extension_by_cell(d2, str("+4930111")), other);
  EXPECT_EQ(find_extension_by_cell(d2, str("+4930112")), 0);
}

TEST_F(cell_phone, allowed_by_cell_night) {
  const str flag_number(flag_account, 1), ext_number(ext[3], 1);
  // An empty cell number or an empty time forbids the fork, while "0" is a valid time. A night
  // entry that names a service flag forbids it while the flag is "true"; an entry that is no
  // account, or an account of another type, does not.
  const struct {
    const char* cell;
    const char* cell_time;
    const str night;
    const char* flag_state;
    bool allowed;
  } cases[] = {
      {"+12125559999", "15", str(""), "false", true},
      {"+12125559999", "0", str("whatever"), "false", true},
      {"", "15", str(""), "false", false},
      {"+12125559999", "", str(""), "false", false},
      {"+12125559999", "15", flag_number, "true", false},
      {"+12125559999", "15", flag_number, "false", true},
      {"+12125559999", "15", ext_number, "true", true},  // not a flag
  };
  // Called from 201, not from the cell number, so the check on the caller's own number cannot
  // decide any of these cases.
  int call = call_from("<sip:201@d1.example>;tag=a");
  for (const auto& c : cases) {
    set_extension(ext[2], col_cell, c.cell);
    set_extension(ext[2], col_cell_time, c.cell_time);
    extensions.set(ext_row(ext[2]), col_cell_night, c.night, true, false);
    srvflags.set(flag_row, col_state, str(c.flag_state), true, false);
    // The arguments start as "x" to show that the function overwrites them in each case, with
    // empty values too and also when it refuses.
    str cell("x"), cell_time("x");
    EXPECT_EQ(
        cell_phone_allowed(call, d1, ext[2], ext_row(ext[2]), cell, cell_time),
        c.allowed)
        << c.cell << " / " << c.cell_time << " / " << s(c.night);
    EXPECT_EQ(s(cell), c.cell);
    EXPECT_EQ(s(cell_time), c.cell_time);
  }
  // Only the last case names 203 as its night account, so the line appears once.
  EXPECT_EQ(count_log("Account 203@d1.example is not a service flag"), 1);
}

TEST_F(cell_phone, no_fork_to_the_cell_the_call_comes_from) {
  set_extension(ext[2], col_cell, "+12125559999");
  set_extension(ext[2], col_cell_time, "0");
  str cell, cell_time;
  // The display name and the tag surround the number, so it has to be taken out of the address
  // before it is compared.
  int own = call_from("\"Me\" <sip:+12125559999@d1.example>;tag=a");
  EXPECT_FALSE(
      cell_phone_allowed(own, d1, ext[2], ext_row(ext[2]), cell, cell_time));
  EXPECT_TRUE(logged_at(
      "Attendant: No forking to the cell phone because call comes from that "
      "number",
      7));
  // The number is filled in although the fork is refused.
  EXPECT_EQ(s(cell), "+12125559999");
  // Someone else's cell phone still forks to this one.
  set_extension(ext[3], col_cell, "+12125558888");
  int other = call_from("<sip:+12125558888@d1.example>");
  EXPECT_TRUE(
      cell_phone_allowed(other, d1, ext[2], ext_row(ext[2]), cell, cell_time));
}

// The extension's weekly hours in its own time zone, five hours east of UTC.
struct cell_phone_hours : cell_phone {
  const str zone_name = str("Test/Plus5");
  int minute = 0;  // local minute of the day now
  void SetUp() override {
    cell_phone::SetUp();
    zone z;
    // The offset is in seconds: 5 * 3600 = 18000.
    z.gmt_offset = 5 * 3600;
    zone_map[zone_name] = z;
    set_extension(ext[2], col_tz, "Test/Plus5");
    set_extension(ext[2], col_cell, "+12125559999");
    set_extension(ext[2], col_cell_time, "15");
    // With "specify" the weekly hours below decide.
    set_extension(ext[2], col_cell_night, "specify");
    str now = zone_time_text(unsigned(now_seconds()), zone_name);
    // The hour stands at position 11 of the time text and the minute at 14, so a local time of
    // 14:30 gives 14 * 60 + 30 = 870.
    minute = now.substr(11, 2).to_int() * 60 + now.substr(14, 2).to_int();
  }
  void TearDown() override {
    // zone_map outlives the test, so the entry has to be removed for the tests that follow.
    zone_map.erase(zone_name);
    cell_phone::TearDown();
  }
  static std::string hhmm(int m) {
    char b[8];
    // The minute is padded and the hour is not: 545 becomes 9:05.
    snprintf(b, sizeof b, "%d:%02d", m / 60, m % 60);
    return b;
  }
  // The same range on every weekday.
  void every_day(const std::string& range) {
    // Filling all seven days keeps the result independent of the day on which the test runs.
    for (const str* col :
         {&col_hours_sun, &col_hours_mon, &col_hours_tue, &col_hours_wed,
          &col_hours_thu, &col_hours_fri, &col_hours_sat})
      set_extension(ext[2], *col, range.c_str());
  }
  bool allowed() {
    str cell, cell_time;
    int call = call_from("<sip:201@d1.example>");
    return cell_phone_allowed(call, d1, ext[2], ext_row(ext[2]), cell,
                              cell_time);
  }
};

TEST_F(cell_phone_hours, inside_the_hours_no_cell_phone) {
  // The ranges reach from ten minutes before now to three minutes after. The margin of 15 keeps
  // them within one day; at minute 870 the first range is 14:29-14:33.
  if (minute < 15 || minute > 24 * 60 - 15) GTEST_SKIP() << "near midnight";
  every_day(hhmm(minute - 1) + "-" + hhmm(minute + 3));
  EXPECT_FALSE(allowed());
  // A minute after the range ended.
  every_day(hhmm(minute - 10) + "-" + hhmm(minute - 1));
  EXPECT_TRUE(allowed());
  // The same range read in UTC lies five hours away.
  set_extension(ext[2], col_tz, "");
  // With local time 14:30 the clock in UTC shows 9:30, well outside 14:29-14:33, so the fork is
  // allowed.
  every_day(hhmm(minute - 1) + "-" + hhmm(minute + 3));
  EXPECT_TRUE(allowed());
}

TEST_F(cell_phone_hours, holiday_counts_as_outside) {
  if (minute < 15 || minute > 24 * 60 - 15) GTEST_SKIP() << "near midnight";
  // These hours would forbid the fork, as the test above shows, so only the holiday can allow it.
  every_day(hhmm(minute - 1) + "-" + hhmm(minute + 3));
  str now = zone_time_text(unsigned(now_seconds()), zone_name);
  // The date is cut from the same time text and written as month/day without leading zeros:
  // 2024-01-05 becomes 1/5.
  std::string today = std::to_string(now.substr(5, 2).to_int()) + "/" +
                      std::to_string(now.substr(8, 2).to_int());
  set_extension(ext[2], col_hours_holiday, today.c_str());
  EXPECT_TRUE(allowed());
}

}  // namespace
