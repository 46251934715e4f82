#include "foundation/date_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "../support/shell.h"
#include "foundation/timezone.h"

namespace {

std::string text(const str& s) {
  return std::string((const char*)s.data(), s.length());
}

std::string run(const std::string& cmd) {
  std::string out = shell_output(cmd);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
    out.pop_back();
  return out;
}

class date_texts : public ::testing::Test {
 protected:
  void SetUp() override {
    zone_map.clear();
    timezones_parse(
        str("<timezones><zone "
            "name=\"IST\"><gmt_offset>19800</gmt_offset></zone></timezones>"));
  }
  void TearDown() override { zone_map.clear(); }
};

}  // namespace

TEST_F(date_texts, names) {
  struct {
    int n;
    const char* weekday;
    const char* month;
  } cases[] = {{0, "Sun", "Dec"},  {1, "Sun", "Jan"}, {2, "Mon", "Feb"},
               {7, "Sat", "Jul"},  {8, "Sun", "Aug"}, {11, "Sun", "Nov"},
               {12, "Sun", "Dec"}, {13, "Sun", "Dec"}};
  for (auto& c : cases) {
    EXPECT_EQ(text(weekday_name(c.n)), c.weekday) << c.n;
    EXPECT_EQ(text(month_name(c.n)), c.month) << c.n;
  }
}

TEST_F(date_texts, epoch) {
  EXPECT_EQ(text(http_date(0)), "Thu, 01 Jan 1970 00:00:00 GMT");
  EXPECT_EQ(text(mail_date(0)), "Thu, 01 Jan 1970 00:00:00 -0000");
  EXPECT_EQ(text(zone_time_text(0, str("GMT"))), "1970 01 01 00:00:00 5");
  int offset = -1;
  EXPECT_EQ(text(zone_time_text(0, str("IST"), &offset)),
            "1970 01 01 05:30:00 5");
  EXPECT_EQ(offset, 19800);
}

TEST_F(date_texts, agree_with_date_command) {
  for (unsigned int t :
       {1267797789u, 951782400u, 1709251199u, 2147483647u, 4102444799u}) {
    std::string ts = std::to_string(t);
    std::string mail = run("date -u -R -d @" + ts);
    size_t plus = mail.rfind("+0000");
    ASSERT_NE(plus, std::string::npos);
    mail.replace(plus, 5, "-0000");
    EXPECT_EQ(text(mail_date(t)), mail) << t;
    EXPECT_EQ(text(http_date(t)),
              run("date -u -d @" + ts + " '+%a, %d %b %Y %H:%M:%S GMT'"))
        << t;
  }
}

TEST_F(date_texts, midnight) {
  int y = 0, m = 0, d = 0;
  // 2024-03-05 20:00 UTC is 6 March 01:30 in IST; that day began at 18:30 UTC
  // on the 5th.
  EXPECT_EQ(zone_midnight(1709668800, str("IST"), y, m, d), 1709663400);
  EXPECT_EQ(y, 2024);
  EXPECT_EQ(m, 3);
  EXPECT_EQ(d, 6);
  EXPECT_EQ(zone_midnight(0, str("GMT"), y, m, d), 0);
  EXPECT_EQ(y, 1970);
}

// A zone with the empty name in the file is what the protocol dates use.
TEST_F(date_texts, nameless_zone_replaces_gmt_in_protocol_dates) {
  timezones_parse(
      str("<timezones><zone><gmt_offset>3600</gmt_offset></zone></timezones>"));
  EXPECT_EQ(text(http_date(0)), "Thu, 01 Jan 1970 01:00:00 GMT");
  EXPECT_EQ(text(mail_date(0)), "Thu, 01 Jan 1970 01:00:00 -0000");
  EXPECT_EQ(text(zone_time_text(0, str("GMT"))), "1970 01 01 00:00:00 5");
}

// Without a zone table (not loaded yet) the protocol dates are UTC, never
// a date of year 0.
TEST(date_texts_without_zones, protocol_dates_are_utc) {
  zone_map.clear();
  EXPECT_EQ(text(mail_date(1267797789u)), "Fri, 05 Mar 2010 14:03:09 -0000");
  EXPECT_EQ(text(http_date(1267797789u)), "Fri, 05 Mar 2010 14:03:09 GMT");
}
