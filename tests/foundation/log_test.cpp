#include "foundation/log.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

std::string text_of(const str& s) {
  return std::string(reinterpret_cast<const char*>(s.data()), s.length());
}

struct seen {
  int level;
  std::string text;
  std::string extra;
  bool operator==(const seen&) const = default;
};

std::ostream& operator<<(std::ostream& o, const seen& e) {
  return o << "{" << e.level << ", \"" << e.text << "\", \"" << e.extra
           << "\"}";
}

std::vector<seen> collect(const std::deque<log_entry>& list) {
  std::vector<seen> out;
  log_mutex.lock();
  for (const log_entry& e : list)
    out.push_back({e.level, text_of(e.text), text_of(e.extra)});
  log_mutex.unlock();
  return out;
}

class log_test : public ::testing::Test {
 protected:
  void SetUp() override {
    log_reset_state();
    log_up = true;
    set_log_level(9);
  }
  void TearDown() override { log_reset_state(); }
};

}  // namespace

TEST_F(log_test, repeated_message_is_folded_at_level_of_last_copy) {
  log_write(0, 3, str("disk full"), str::null);
  log_write(0, 4, str("disk full"), str::null);
  log_write(0, 6, str("disk full"), str::null);
  log_write(0, 2, str("disk ok"), str::null);
  std::vector<seen> want = {{3, "disk full", ""},
                            {6, "Last message repeated 3 times", ""},
                            {2, "disk ok", ""}};
  EXPECT_EQ(collect(log_entries), want);
  // The writer receives exactly the same entries.
  EXPECT_EQ(collect(log_pending), want);
}

TEST_F(log_test, a_single_repetition_says_two_times) {
  log_write(0, 1, str("a"), str::null);
  log_write(0, 1, str("a"), str::null);
  log_write(0, 1, str("b"), str::null);
  std::vector<seen> want = {
      {1, "a", ""}, {1, "Last message repeated 2 times", ""}, {1, "b", ""}};
  EXPECT_EQ(collect(log_entries), want);
}

TEST_F(log_test, folding_compares_text_and_extra) {
  struct row {
    const char* text1;
    const char* extra1;
    const char* text2;
    const char* extra2;
    size_t entries;  // after the two writes
  };
  const row rows[] = {
      {"msg", "INVITE a", "msg", "INVITE b", 2},  // same text, other extra
      {"msg", "", "msg", "INVITE", 2},            // extra added
      {"msg", "x", "msg2", "x", 2},               // same extra, other text
      {"msg", "x", "msg", "x", 1},                // a real repetition
  };
  for (const row& r : rows) {
    SetUp();
    log_write(0, 1, str(r.text1), str(r.extra1));
    log_write(0, 1, str(r.text2), str(r.extra2));
    EXPECT_EQ(collect(log_entries).size(), r.entries)
        << r.text1 << "/" << r.extra1 << " then " << r.text2 << "/" << r.extra2;
  }
}

TEST_F(log_test, first_empty_message_is_a_repetition_of_the_initial_state) {
  log_write(0, 1, str::null, str::null);
  EXPECT_EQ(log_entry_count(), 0);
  log_write(0, 5, str("next"), str::null);
  std::vector<seen> want = {{1, "Last message repeated 2 times", ""},
                            {5, "next", ""}};
  EXPECT_EQ(collect(log_entries), want);
}

TEST_F(log_test, length_limit_keeps_the_latest_entries) {
  set_log_length(2);
  log_write(0, 1, str("one"), str::null);
  log_write(0, 1, str("two"), str::null);
  log_write(0, 1, str("three"), str::null);
  std::vector<seen> want = {{1, "two", ""}, {1, "three", ""}};
  EXPECT_EQ(collect(log_entries), want);
  EXPECT_EQ(collect(log_pending).size(), 3u);

  set_log_length(0);
  log_write(0, 1, str("four"), str::null);
  EXPECT_EQ(log_entry_count(), 0);
  EXPECT_EQ(collect(log_pending).size(), 4u);

  set_log_length(-1);
  for (int i = 0; i < 250; ++i)
    log_write(0, 1, str::format("n%d", i), str::null);
  EXPECT_EQ(log_entry_count(), 250);
}

TEST_F(log_test, default_length_is_100) {
  for (int i = 0; i < 150; ++i)
    log_write(0, 1, str::format("n%d", i), str::null);
  std::vector<seen> got = collect(log_entries);
  ASSERT_EQ(got.size(), 100u);
  EXPECT_EQ(got.front().text, "n50");
  EXPECT_EQ(got.back().text, "n149");
}

TEST_F(log_test, each_entry_signals_the_writer_once) {
  while (log_sema.wait(0) == 2) {
  }
  log_write(0, 1, str("a"), str::null);
  log_write(0, 1, str("a"), str::null);  // folded: no entry yet
  log_write(0, 1, str("b"), str::null);  // repetition entry and "b"
  EXPECT_EQ(log_sema.wait(0), 2);
  EXPECT_EQ(log_sema.wait(0), 2);
  EXPECT_EQ(log_sema.wait(0), 2);
  EXPECT_EQ(log_sema.wait(0), 1);
}

TEST_F(log_test, entry_time_is_the_wall_clock) {
  time_ms before = now_milliseconds();
  log_write(0, 1, str("t"), str::null);
  time_ms after = now_milliseconds();
  log_mutex.lock();
  time_ms t = log_entries.back().time;
  log_mutex.unlock();
  EXPECT_GE(t.value, before.value);
  EXPECT_LE(t.value, after.value);
}

TEST(log_filter, program_start_state) {
  log_reset_state();
  EXPECT_FALSE(log_enabled(0, 0));  // nothing before log_up
  log_up = true;
  EXPECT_TRUE(log_enabled(0, 0));  // only category 0 at level 0 passes
  EXPECT_FALSE(log_enabled(0, 1));
  EXPECT_FALSE(log_enabled(1, 0));
  EXPECT_FALSE(log_enabled(13, 0));
  log_reset_state();
}

TEST(log_filter, categories_and_levels) {
  log_reset_state();
  log_up = true;
  set_log_level(5);
  EXPECT_EQ(log_level(), 5);
  for (int c = 0; c < log_category_count; ++c) set_log_category(c, true);
  set_log_category(3, false);
  set_log_category(20, false);  // ignored
  set_log_category(-1, false);  // ignored
  struct row {
    int category, level;
    bool enabled;
  };
  const row rows[] = {
      {0, 0, true},   {0, 5, true},  {0, 6, false},  {13, 5, true},
      {3, 0, false},  {3, 5, false}, {3, -1, false}, {20, 5, true},
      {20, 6, false}, {-1, 0, true}, {14, 0, true},  {2, -3, true},
  };
  for (const row& r : rows)
    EXPECT_EQ(log_enabled(r.category, r.level), r.enabled)
        << r.category << "," << r.level;
  log_up = false;
  EXPECT_FALSE(log_enabled(20, 0));
  log_reset_state();
}

TEST_F(log_test, filename_and_stderr_state_for_the_writer) {
  set_log_filename(str("log/pbx-$.txt"));
  set_log_stderr(true);
  log_mutex.lock();
  EXPECT_EQ(text_of(log_filename_pattern), "log/pbx-$.txt");
  EXPECT_TRUE(log_stderr_copy);
  log_mutex.unlock();
}

TEST_F(log_test, concurrent_writers_lose_nothing) {
  single_thread_mode = false;
  set_log_length(-1);
  constexpr int threads = 4, each = 2000;
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([t] {
      for (int i = 0; i < each; ++i)
        log_write(t, 1, str::format("t%d n%d", t, i), str::null);
    });
  for (auto& th : pool) th.join();
  std::vector<seen> got = collect(log_pending);
  EXPECT_EQ(got.size(), static_cast<size_t>(threads * each));
  // Per thread, the entries keep their order.
  std::vector<int> next(threads, 0);
  for (const seen& e : got) {
    int t = 0, i = 0;
    ASSERT_EQ(sscanf(e.text.c_str(), "t%d n%d", &t, &i), 2);
    EXPECT_EQ(i, next[t]);
    next[t] = i + 1;
  }
  single_thread_mode = true;
}

// Outside text on a log line: line ends, other control bytes and bytes
// above 126 become visible escapes, a backslash is doubled so that an
// escape cannot be faked, and a long text is cut with its length.
TEST(log_escape, outside_text_becomes_one_visible_bounded_line) {
  struct {
    std::string in;
    int max;
    std::string out;
  } cases[] = {
      {"plain text 0-9 ~", 100, "plain text 0-9 ~"},
      {"a\r\n[0] 20260101000000: Starting up version 9.9.9", 100,
       "a\\r\\n[0] 20260101000000: Starting up version 9.9.9"},
      {std::string("t\tn\0e\x1b[31m\x7f", 11), 100,
       "t\\tn\\x00e\\x1b[31m\\x7f"},
      {"caf\xc3\xa9 \xff", 100, "caf\\xc3\\xa9 \\xff"},
      {"back\\x41slash", 100, "back\\\\x41slash"},
      {"abcdefghij", 4, "abcd... (10 bytes)"},
      {"a\nbcdef", 2, "a\\n... (7 bytes)"},
      {"", 4, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(text_of(log_escape(str(c.in.data(), int(c.in.size())), c.max)),
              c.out)
        << c.in;
}

// Whatever a caller puts into the text, one entry stays one line; the
// extra (a whole message, by design) is left alone.
TEST_F(log_test, control_bytes_of_the_text_never_start_a_line) {
  log_write(0, 0, str("Dropping x\r\n[0] 20260101000000: Starting up"),
            str("line 1\r\nline 2"));
  log_write(0, 0, str("caf\xc3\xa9 from a header"), str::null);
  std::vector<seen> want = {
      {0, "Dropping x\\r\\n[0] 20260101000000: Starting up",
       "line 1\r\nline 2"},
      {0, "caf\\xc3\\xa9 from a header", ""}};
  EXPECT_EQ(collect(log_entries), want);
}
