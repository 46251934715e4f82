// The record: durations, pruning, counters, the stored row, trace e-mails.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>

#include "foundation/clock.h"
#include "foundation/files.h"
#include "records/cdr_queue.h"
#include "records_fixture.h"

namespace {

struct record_test : records_fixture {
  void SetUp() override {
    records_fixture::SetUp();
    // A destination that queues, so that each delivery can be counted.
    set(test_setting_soap_cdr_adr, "http://127.0.0.1:8080/cdr");
  }
  // Adds a cdr row with only a time stamp.
  int add_row(const str& ts) {
    int r = cdr.new_row(false);
    cdr.set(r, col_ts, ts, true, false);
    return r;
  }
  static str ago(int seconds) {
    return str(static_cast<int>(now_seconds()) - seconds, 1);
  }
};

TEST(cdr_durations, milliseconds_to_seconds) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {{"499", "0"},    {"500", "1"},  {"1499", "1"},
               {"1500", "2"},   {"0", "0"},    {"", ""},
               {"-1700", "-1"}, {"-400", "0"}, {"65000", "65"}};
  for (auto& c : cases)
    EXPECT_EQ(std_text(cdr_duration_seconds(str(c.in))), c.out) << c.in;
}

TEST(cdr_durations, keep_time_text) {
  struct {
    const char* in;
    int out;
  } cases[] = {{"7d", 604800}, {"7d ", 604800}, {"90", 90},        {"2h", 7200},
               {"5m", 300},    {"10x", 10},     {"d", 0},          {"7D", 7},
               {"", 0},        {" 30 s", 30},   {"\t1h\r\n", 3600}};
  for (auto& c : cases)
    EXPECT_EQ(duration_to_seconds(str(c.in)), c.out) << "'" << c.in << "'";
}

TEST_F(record_test, stores_the_row_in_schema_order_with_seconds) {
  cdr_args a;
  a.other_account = str(bob, 1);
  a.service_account = "9";
  a.trunk = "3";
  a.charged_account = "4";
  a.charged_number = "5551234";
  a.queue_code = "hw";
  a.talk = "1499";
  a.hold = "500";
  a.write();
  ASSERT_EQ(cdr.size(), 1);
  int row = cdr.first_row();
  std::string ts = std_text(a.timestamp);
  const char* expected[][2] = {{"y", "extcall"},
                               {"f", "\"Alice\" <sip:101@example.com>;tag=1"},
                               {"t", "<sip:5551234@example.com>"},
                               {"fu", "1"},
                               {"tu", "2"},
                               {"iu", "9"},
                               {"d", "1"},
                               {"ts", ts.c_str()},
                               {"dw", "1"},
                               {"dr", "3"},
                               {"dt", "1"},
                               {"dh", "1"},
                               {"cn", "5551234"},
                               {"ca", "4"},
                               {"cc", "0.12"},
                               {"cs", "hw"},
                               {"tt", "1"},
                               {"ft", "3"},
                               {"l", "en"},
                               {"sf", "rtp-this"},
                               {"sr", "rtp-other"},
                               {"cmc", "77"},
                               {"rec", "a.wav b.wav"},
                               {"src", "192.0.2.7:5060"}};
  for (auto& e : expected)
    EXPECT_EQ(std_text(cdr.get(row, str(e[0]))), e[1]) << e[0];
  // The Call-ID is not a column; the row file exists once.
  EXPECT_EQ(cdr.column_index(str("id")), -1);
  std::string file = "cdr/" + std::to_string(row) + ".xml";
  EXPECT_EQ(read_whole_file(file), std_text(cdr.row_file_text(row)));
  EXPECT_FALSE(cdr.row_map[row].modified);
  // All 24 values are slices of one storage block.
  str y = cdr.get(row, col_y);
  ASSERT_NE(y.block, nullptr);
  for (auto& e : expected)
    EXPECT_EQ(cdr.get(row, str(e[0])).block, y.block) << e[0];
  EXPECT_GE(y.count_references(), 24);
}

TEST_F(record_test, empty_durations_stay_empty) {
  cdr_args a;
  a.wait = "";
  a.talk = "";
  a.write();
  int row = cdr.first_row();
  EXPECT_EQ(std_text(cdr.get(row, col_dw)), "");
  EXPECT_EQ(std_text(cdr.get(row, col_dt)), "");
  EXPECT_EQ(std_text(cdr.get(row, col_dr)), "3");
}

TEST_F(record_test, counts_answered_and_unanswered_before_the_time_stamp) {
  int32_t answered = cdr_answered_count, unanswered = cdr_unanswered_count;
  cdr_args a;
  a.talk = "0";  // talked, if only briefly
  a.write();
  EXPECT_EQ(cdr_answered_count, answered + 1);
  a.talk = "";
  a.write();
  EXPECT_EQ(cdr_unanswered_count, unanswered + 1);
  EXPECT_EQ(web_requests.size(), 2u);

  // No time stamp: counted, logged, nothing stored or sent.
  a.timestamp = "";
  a.talk = "5000";
  a.write();
  EXPECT_EQ(cdr_answered_count, answered + 2);
  EXPECT_EQ(cdr.size(), 2);
  EXPECT_EQ(web_requests.size(), 2u);
  EXPECT_EQ(
      log_level_of_text("Cannot write CDR because start timestamp is not set"),
      3);
}

TEST_F(record_test, counters_wrap_as_unsigned) {
  int32_t saved = cdr_answered_count;
  cdr_answered_count = INT32_MAX;
  cdr_args a;
  a.write();
  EXPECT_EQ(cdr_answered_count, INT32_MIN);
  cdr_answered_count = saved;
}

TEST_F(record_test, prunes_at_most_25_rows_older_than_the_keep_time) {
  set(test_setting_cdr_keep, "1h");
  for (int i = 0; i < 30; ++i) add_row(ago(7200));
  for (int i = 0; i < 10; ++i) add_row(ago(10));
  int oldest = cdr.first_row();
  cdr_args a;
  a.timestamp = ago(0);
  a.write();
  EXPECT_EQ(cdr.size(), 40 - 25 + 1);
  EXPECT_FALSE(cdr.row_exists(oldest));
  EXPECT_NE(access(("cdr/" + std::to_string(oldest) + ".xml").c_str(), F_OK),
            0);
  a.write();
  EXPECT_EQ(cdr.size(), 10 + 2);
  a.write();
  EXPECT_EQ(cdr.size(), 10 + 3);
}

TEST_F(record_test, a_row_exactly_as_old_as_the_keep_time_stays) {
  set(test_setting_cdr_keep, "1h");
  // Repeat when the clock ticks over between setting and pruning.
  for (int attempt = 0; attempt < 5; ++attempt) {
    cdr.clear();
    time_t before = now_seconds();
    add_row(str(static_cast<int>(before) - 3600, 1));
    cdr_args a;
    a.write();
    if (now_seconds() != before) continue;
    EXPECT_EQ(cdr.size(), 2);
    return;
  }
  FAIL() << "clock kept ticking";
}

TEST_F(record_test, a_first_row_without_time_stamp_is_deleted) {
  int empty = add_row(str::null);
  add_row(ago(5));
  cdr_args a;
  a.write();
  EXPECT_FALSE(cdr.row_exists(empty));
  EXPECT_EQ(cdr.size(), 2);
}

TEST_F(record_test, keep_zero_or_unreadable_stores_nothing_but_delivers) {
  for (const char* keep : {"0", "", "x", "-5m"}) {
    cdr.clear();
    web_requests.clear();
    log_reset_state();
    log_up = true;
    set_log_level(9);
    for (int c = 0; c < log_category_count; ++c) set_log_category(c, true);
    set_log_length(-1);
    set(test_setting_cdr_keep, keep);
    extensions.set(users.get(alice, col_id).to_int(), col_email_all,
                   str("true"), false, false);
    for (int i = 0; i < 30; ++i) add_row(ago(2));
    cdr_args a;
    a.write();
    EXPECT_EQ(cdr.size(), 5) << keep;  // 25 older than 0 s went
    EXPECT_EQ(web_requests.size(), 1u) << keep;
    EXPECT_EQ(count_log_prefix("Trace e-mail"), 0) << keep;
  }
}

TEST_F(record_test, trace_emails_go_to_accounts_that_asked) {
  struct {
    const char* alice_setting;
    const char* bob_setting;
    bool bob_on_call;
    bool same_account;
    int mails;
  } cases[] = {
      {"true", "true", true, false, 2},  {"true", "true", true, true, 1},
      {"TRUE", "true", false, false, 0}, {"false", "true", true, false, 1},
      {"", "", true, false, 0},
  };
  for (auto& c : cases) {
    log_reset_state();
    log_up = true;
    set_log_level(9);
    for (int i = 0; i < log_category_count; ++i) set_log_category(i, true);
    set_log_length(-1);
    extensions.set(users.get(alice, col_id).to_int(), col_email_all,
                   str(c.alice_setting), false, false);
    extensions.set(users.get(bob, col_id).to_int(), col_email_all,
                   str(c.bob_setting), false, false);
    cdr_args a;
    if (c.same_account)
      a.other_account = str(alice, 1);
    else if (c.bob_on_call)
      a.other_account = str(bob, 1);
    a.write();
    EXPECT_EQ(count_log_prefix("Trace e-mail for cdr row"), c.mails)
        << c.alice_setting << " " << c.bob_setting << " " << c.same_account;
  }
}

}  // namespace

namespace {

// Records made while the disk takes nothing wait in memory and are written
// once the disk takes them again: every row file, every CSV line once, the
// lines in the order of the calls. Files over 16 bytes stand in for a full
// disk.
TEST_F(record_test, records_wait_for_the_disk_and_are_written_once_in_order) {
  cdr_queue_clear();
  files_reset_full_disk_log();
  set(test_setting_soap_cdr_adr, "file");
  set(test_setting_cdr_file_name, "records.csv");
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit old_limit;
  getrlimit(RLIMIT_FSIZE, &old_limit);
  struct rlimit small = old_limit;
  small.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  for (const char* talk : {"1000", "2000", "3000"}) {
    cdr_args a;
    a.talk = talk;
    a.write();
  }
  cdr_queue_flush();  // the disk is still full: nothing moves
  setrlimit(RLIMIT_FSIZE, &old_limit);
  EXPECT_EQ(cdr_queue_size(), 6);
  EXPECT_EQ(read_whole_file("records.csv"), "");
  // One line a minute at most about the full disk, not one per record.
  EXPECT_LE(count_log_prefix("Could not write"), 1);
  cdr_queue_flush();
  EXPECT_EQ(cdr_queue_size(), 0);
  std::string csv = read_whole_file("records.csv");
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = csv.find("\r\n", at)) != std::string::npos;
       at = end + 2)
    lines.push_back(csv.substr(at, end - at));
  ASSERT_EQ(lines.size(), 3u) << csv;
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(lines[i].back(), char('1' + i)) << lines[i];
  ASSERT_EQ(cdr.size(), 3);
  for (int row : cdr.rows(INT_MAX, 0, false)) {
    EXPECT_FALSE(cdr.row_map[row].modified);
    EXPECT_NE(read_whole_file(std_text(cdr.name) + "/" + std::to_string(row) +
                              ".xml"),
              "");
  }
  // Nothing is written twice by a later pass.
  cdr_queue_flush();
  EXPECT_EQ(read_whole_file("records.csv"), csv);
}

}  // namespace
