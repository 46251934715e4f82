// The day's statistics of a queue and the list of its current calls.
#include "features/acd_reports.h"

#include <gtest/gtest.h>

#include "acd_fixture.h"
#include "foundation/date_text.h"
#include "foundation/timezone.h"

namespace {

// Zero, negative, non-numeric and empty input give an empty text, so a report cell stays blank.
// Hours do not roll over into days: 90061 = 25 * 3600 + 60 + 1 reads "25:01:01".
TEST(acd_texts, durations_and_times_of_day) {
  const struct {
    const char* seconds;
    const char* text;
  } durations[] = {
      {"0", ""}, {"59", "0:00:59"}, {"3725", "1:02:05"},  {"-4", ""},
      {"x", ""}, {"", ""},          {"90061", "25:01:01"}};
  for (const auto& c : durations)
    EXPECT_EQ(s(acd_duration_text(str(c.seconds))), c.text) << c.seconds;
  const int64_t midnight = 1767225600;
  // The time is rounded to the nearest minute: 29 s after midnight stays "00:00", 30 s becomes
  // "00:01" and 90 s becomes "00:02". A time on the next day wraps, so 86400 + 300 reads "00:05".
  const struct {
    int64_t after;
    const char* text;
  } times[] = {{90, "00:02"},
               {29, "00:00"},
               {86400 + 300, "00:05"},
               {30, "00:01"},
               {23 * 3600 + 59 * 60 + 29, "23:59"}};
  for (const auto& c : times)
    EXPECT_EQ(s(acd_time_of_day(midnight + c.after, midnight)), c.text)
        << c.after;
}

TEST(acd_texts, availability_periods) {
  const int64_t m = 1767225600;
  // Makes one entry of the status text, a kind and an absolute time in seconds: at("lf", 8, 30)
  // gives "lf:1767256200".
  auto at = [&](const char* kind, int h, int min) {
    return std::string(kind) + ":" + std::to_string(m + h * 3600 + min * 60);
  };
  // The day starts as logged in, so an empty status is one period from 00:00. A period still open
  // at the end is left open in the web form ("11:00-") and closed with 24:00 in the daily form.
  // "lf" and "dt" end a period, "lt" and "df" begin one, but both blocks must be lifted: with lf
  // 8:00, dt 9:00, lt 10:00 the "dt" still holds, so nothing follows "00:00-08:00".
  const struct {
    std::string stat;
    const char* web;
    const char* daily;
  } cases[] = {
      {"", "00:00-", "00:00-24:00"},
      {"lf", "", ""},
      // Changes at time 0 write no time.
      {"lf:0 lt", "00:00-", "00:00-24:00"},
      {at("lf", 8, 30) + " " + at("lt", 9, 15) + " " + at("lf", 17, 0),
       "00:00-08:30 09:15-17:00", "00:00-08:30 09:15-17:00"},
      {at("dt", 10, 0) + " " + at("df", 11, 0), "00:00-10:00 11:00-",
       "00:00-10:00 11:00-24:00"},
      {at("lf", 8, 0) + " " + at("dt", 9, 0) + " " + at("lt", 10, 0),
       "00:00-08:00", "00:00-08:00"},
      {"xt:5 lf:garbage", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(s(acd_login_periods(str(c.stat.c_str()), m, false)), c.web)
        << c.stat;
    EXPECT_EQ(s(acd_login_periods(str(c.stat.c_str()), m, true)), c.daily)
        << c.stat;
  }
}

struct queue_report : acd_fixture {
  int64_t midnight = 0;
  int year = 0, month = 0, day = 0;
  void SetUp() override {
    acd_fixture::SetUp();
    timezones_load(str());
    // Takes the day that was current a minute ago, so during the first minute after midnight GMT
    // the records still belong to the day before. The same call fills year, month and day for the
    // date check.
    midnight = zone_midnight(unsigned(now_seconds() - 60), str("GMT"), year,
                             month, day);
    // Joins the values in key order with "|" after each and drops the keys, which gives
    // current_calls a flat text to compare.
    acd_hooks.table_rows = [](const std::map<str, str>& rows, bool) {
      str out;
      for (const auto& [k, v] : rows) out += v + str("|");
      return out;
    };
    acd_hooks.address_display = [](const str& a, int) { return a; };
    // The fixed date lets call_rows_of_the_daily_mail show that the date part is cut off: its
    // cells hold the bare timestamp.
    acd_hooks.local_time = [](const str& ts, const str&) {
      return str("2026/01/05 ") + ts;
    };
  }
  // Adds one finished call. The default times are non-zero on purpose for the totals: a row that
  // should not count towards them would show up as a wrong sum.
  void record(int64_t ts, int iu, const char* cs, const char* tu,
              const char* dw = "10", const char* dr = "5",
              const char* dt = "100", const char* dh = "0") {
    int r = cdr.new_row(false);
    cdr.set(r, col_ts, str(int(ts), 1), false, false);
    cdr.set(r, col_iu, str(iu, 1), false, false);
    cdr.set(r, col_cs, str(cs), false, false);
    cdr.set(r, col_tu, str(tu), false, false);
    cdr.set(r, col_f, str("<sip:204@d1.example>"), false, false);
    cdr.set(r, col_t, str("<sip:300@d1.example>"), false, false);
    cdr.set(r, col_dw, str(dw), false, false);
    cdr.set(r, col_dr, str(dr), false, false);
    cdr.set(r, col_dt, str(dt), false, false);
    cdr.set(r, col_dh, str(dh), true, false);
  }
};

TEST_F(queue_report, counters_of_the_day) {
  std::string a1 = std::to_string(ext[1]), a4 = std::to_string(ext[4]);
  config(col_agents, "201 nobody");
  config(col_escagents, "202");
  // "hw" is listed twice, so hangup_waiting must be 2 while the other reasons give 1. These rows
  // raise total_calls, but their default times stay out of the totals.
  for (const char* cs : {"rw", "rr", "hw", "hr", "user", "soap", "hw"})
    record(midnight + 5, queue, cs, "");
  // Only this row and the next have an agent and no reason, so the time totals come from them
  // alone: talk is 100 + 20 s = "0:02:00". The next row's "x" and "-3" add nothing, which leaves
  // 10 s of IVR and 5 s of ringing.
  record(midnight + 5, queue, "", a1.c_str(), "10", "5", "100", "7");
  record(midnight + 5, queue, "", a4.c_str(), "x", "-3", "20", "0");
  record(midnight + 5, queue, "", "");  // nobody answered
  // An unknown reason still counts as a call (7 + 3 + 1 = 11), but not as one answered by 201,
  // whose row below shows a single call.
  record(midnight + 5, queue, "odd", a1.c_str());
  record(midnight - 1, queue, "rw", "");      // yesterday
  record(midnight + 5, queue + 1, "rw", "");  // another queue
  std::map<str, str> v;
  acd_statistics(queue, v, false, false);
  auto get = [&](const char* k) { return s(v[str(k)]); };
  EXPECT_EQ(get("redirect_waiting"), "1");
  EXPECT_EQ(get("redirect_ringing"), "1");
  EXPECT_EQ(get("hangup_waiting"), "2");
  EXPECT_EQ(get("hangup_ringing"), "1");
  EXPECT_EQ(get("user_interaction"), "1");
  EXPECT_EQ(get("reason_soap"), "1");
  EXPECT_EQ(get("total_calls"), "11");
  EXPECT_EQ(get("total_ivr"), "0:00:10");
  EXPECT_EQ(get("total_ring"), "0:00:05");
  EXPECT_EQ(get("total_talk"), "0:02:00");
  EXPECT_EQ(get("total_hold"), "0:00:07");
  char date[16];
  snprintf(date, sizeof date, "%04d/%02d/%02d", year, month, day);
  EXPECT_EQ(get("date"), date);
  // Has to ask with count(): get() uses operator[], which would insert the missing key.
  EXPECT_EQ(v.count(str("calls")), 0u);
  // Rows by alias: 201 (a call), 202 (listed, none), 204 (no longer listed).
  std::string rows = get("agents");
  size_t p201 = rows.find("<td>201</td>"), p202 = rows.find("<td>202</td>"),
         p204 = rows.find("<td>204</td>");
  ASSERT_NE(p201, std::string::npos);
  ASSERT_NE(p202, std::string::npos);
  ASSERT_NE(p204, std::string::npos);
  EXPECT_LT(p201, p202);
  EXPECT_LT(p202, p204);
  EXPECT_NE(
      rows.find("<td>00:00-</td><td>1</td><td>0:01:40</td><td>0:00:07</td>"),
      std::string::npos)
      << rows;
  // This is the row of an agent without calls: the count is a plain 0, while the zero times turn
  // into empty cells.
  EXPECT_NE(rows.find("<td>00:00-</td><td>0</td><td></td><td></td>"),
            std::string::npos);
}

// An answered call fills eight cells, the last one empty because a hold time of 0 has no text. A
// call without an agent ends after the ring time, with six cells. Addresses are HTML-escaped.
TEST_F(queue_report, call_rows_of_the_daily_mail) {
  std::string a1 = std::to_string(ext[1]);
  record(midnight + 5, queue, "", a1.c_str(), "10", "5", "100", "0");
  record(midnight + 5, queue, "hw", "", "3", "0", "0", "0");
  std::map<str, str> v;
  acd_statistics(queue, v, true, true);
  std::string ts = std::to_string(midnight + 5);
  EXPECT_EQ(
      s(v[str("calls")]),
      "<tr><td>&lt;sip:204@d1.example&gt;</td><td>&lt;sip:300@d1.example"
      "&gt;</td><td>" +
          ts +
          "</td><td>201</td><td>0:00:10</td><td>"
          "0:00:05</td><td>0:01:40</td><td></td></tr>\r\n"
          "<tr><td>&lt;sip:204@d1.example&gt;</td><td>&lt;sip:300@d1.example"
          "&gt;</td><td>" +
          ts +
          "</td><td></td><td>0:00:03</td><td></td>"
          "</tr>\r\n");
  EXPECT_NE(s(v[str("agents")]).find("00:00-24:00"), std::string::npos);
}

TEST_F(queue_report, current_calls) {
  int a = caller("a", "<sip:204@d1.example>");
  calls.set(a, col_ivr_state, str("waiting"), false, false);
  time_ms t = time_ms_now();
  // 75000 ms back makes the waiting time 75 s, shown as "1:15". The other calls start now and read
  // "0:00" as long as the test gets to the listing within a second.
  t.value -= 75000;
  calls.set(a, col_start, time_ms_to_text(t), false, false);
  int b = caller("b", "<sip:205@d1.example>");
  calls.set(b, col_ivr_state, str("ringing"), false, false);
  calls.set(b, col_start, time_ms_to_text(time_ms_now()), false, false);
  int c = caller("c", "<sip:206@d1.example>");
  calls.set(c, col_ivr_state, str("connected"), false, false);
  // For a connected call this column names the agent's account, and the state text gets its alias:
  // "Talking (202)".
  calls.set(c, col_ivr_var3, str(ext[2], 1), false, false);
  calls.set(c, col_start, time_ms_to_text(time_ms_now()), false, false);
  int other = caller("d");
  // A call of the attendant type is no queue call here, so the expected text has three rows and
  // not four.
  calls.set(other, col_type, c_type_attendant, false, false);
  std::string html = s(acd_calls_html(d1, queue, str(), str("Talking"),
                                      str("Ringing"), str("Waiting"), false));
  EXPECT_EQ(html,
            "<td>&lt;sip:204@d1.example&gt;</td><td>&lt;sip:300@d1.example&gt;"
            "</td><td>Waiting</td><td>1:15</td><td></td>|"
            "<td>&lt;sip:205@d1.example&gt;</td><td>&lt;sip:300@d1.example&gt;"
            "</td><td>Ringing</td><td>0:00</td><td></td>|"
            "<td>&lt;sip:206@d1.example&gt;</td><td>&lt;sip:300@d1.example&gt;"
            "</td><td>Talking (202)</td><td>0:00</td><td></td>|");
}

}  // namespace
