#include "foundation/log_writer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "../support/temp_dir.h"
#include "foundation/files.h"
#include "foundation/log.h"

namespace {

time_t utc(int y, int mo, int d, int h, int mi, int s) {
  tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  return timegm(&t);
}

class LogWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    ASSERT_FALSE(tmp.path.empty());
    dir = tmp.path;
    log_reset_state();
  }
  void TearDown() override {
    log_close();
    log_reset_state();
  }
  std::string path(const std::string& name) { return dir + "/" + name; }
  void pattern(const std::string& name) {
    set_log_filename(str(path(name).c_str()));
  }
  void add(int level, time_t when, const char* text,
           const char* extra = nullptr) {
    log_entry e;
    e.level = level;
    e.time = time_ms(uint64_t(when) * 1000 + 250);
    e.text = str(text);
    e.extra = str(extra);
    log_mutex.lock();
    log_pending.push_back(e);
    log_mutex.unlock();
  }
  void drain(int keep = 3) {
    log_mutex.lock();
    log_writer_drain(keep);
    log_mutex.unlock();
  }
  std::string content(const std::string& name) {
    str text = read_file(str(path(name).c_str()), true);
    return std::string(reinterpret_cast<const char*>(text.data()),
                       text.length());
  }
  void touch(const std::string& name) {
    ASSERT_TRUE(write_file(str("old"), str(path(name).c_str())));
  }
  bool exists(const std::string& name) {
    struct stat st;
    return stat(path(name).c_str(), &st) == 0;
  }

  temp_dir tmp;
  std::string dir;
};

TEST_F(LogWriterTest, FileNamesFromThePattern) {
  time_t t = utc(2024, 3, 5, 14, 30, 5);
  struct {
    const char* pattern;
    const char* name;
  } cases[] = {
      {"log/pbx-$.txt", "log/pbx-2024-03-05.txt"},
      {"$", "2024-03-05"},
      {"a$b$c", "a2024-03-05b$c"},
      {"pbx.log", "pbx.log"},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(log_file_name_for(str(c.pattern), t), c.name) << c.pattern;
}

TEST_F(LogWriterTest, LinesGoToTheDailyFile) {
  pattern("log/pbx-$.txt");
  add(5, utc(2024, 3, 5, 14, 30, 5), "text");
  add(3, utc(2024, 3, 5, 14, 30, 6), "INVITE sent",
      "INVITE sip:a@b SIP/2.0\r\nVia: x");
  add(0, utc(2024, 1, 10, 9, 8, 7), "");  // a new day: a new file
  drain();
  EXPECT_EQ(
      content("log/pbx-2024-03-05.txt"),
      "[5] 20240305143005: text\n"
      "[3] 20240305143006: INVITE sent\nINVITE sip:a@b SIP/2.0\r\nVia: x\n");
  EXPECT_EQ(content("log/pbx-2024-01-10.txt"), "[0] 20240110090807: \n");
  log_mutex.lock();
  EXPECT_TRUE(log_pending.empty());
  log_mutex.unlock();
  struct stat st;
  ASSERT_EQ(stat(path("log/pbx-2024-03-05.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(LogWriterTest, DayChangeRemovesTheFileLogKeepDaysBack) {
  struct {
    int keep;
    bool removed;
  } cases[] = {{3, true}, {0, false}, {-2, false}};
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    touch("pbx-2024-03-01.txt");
    touch("pbx-2024-03-02.txt");
    touch("pbx-2024-03-03.txt");
    pattern("pbx-$.txt");
    add(5, utc(2024, 3, 4, 23, 59, 59), "late");
    drain(c.keep);
    add(5, utc(2024, 3, 5, 0, 0, 5), "early");
    drain(c.keep);
    EXPECT_EQ(exists("pbx-2024-03-02.txt"), !c.removed) << "keep " << c.keep;
    EXPECT_TRUE(exists("pbx-2024-03-01.txt"));
    EXPECT_TRUE(exists("pbx-2024-03-03.txt"));
    EXPECT_NE(content("pbx-2024-03-05.txt").find("early"), std::string::npos);
  }
}

TEST_F(LogWriterTest, PatternWithoutDollarIsOneFileAndRemovesNothing) {
  pattern("pbx.log");
  add(5, utc(2024, 3, 1, 12, 0, 0), "one");
  drain(1);
  add(5, utc(2024, 3, 9, 12, 0, 0), "two");
  drain(1);
  EXPECT_EQ(content("pbx.log"),
            "[5] 20240301120000: one\n[5] 20240309120000: two\n");
}

TEST_F(LogWriterTest, CloseEmptiesTheListAndTheNextEntryAppends) {
  pattern("pbx.log");
  add(5, utc(2024, 3, 1, 12, 0, 0), "before");
  drain();
  log_mutex.lock();
  log_entries.push_back(log_entry());
  log_mutex.unlock();
  add(5, utc(2024, 3, 1, 12, 0, 1), "pending");
  log_close();
  EXPECT_EQ(log_entry_count(), 0);
  add(5, utc(2024, 3, 1, 12, 0, 2), "after");
  drain();
  EXPECT_EQ(content("pbx.log"),
            "[5] 20240301120000: before\n[5] 20240301120001: pending\n"
            "[5] 20240301120002: after\n");
}

// A log file deleted or renamed under the server is let go within a
// second: the lines after that go to a new file under the name.
TEST_F(LogWriterTest, ADeletedOrRenamedFileIsOpenedAgain) {
  pattern("pbx.log");
  add(5, utc(2024, 3, 1, 12, 0, 0), "first");
  drain();
  ASSERT_EQ(rename(path("pbx.log").c_str(), path("old.log").c_str()), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  add(5, utc(2024, 3, 1, 12, 0, 1), "second");
  drain();
  EXPECT_EQ(content("old.log"), "[5] 20240301120000: first\n");
  EXPECT_EQ(content("pbx.log"), "[5] 20240301120001: second\n");
  ASSERT_EQ(unlink(path("pbx.log").c_str()), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  add(5, utc(2024, 3, 1, 12, 0, 2), "third");
  drain();
  EXPECT_EQ(content("pbx.log"), "[5] 20240301120002: third\n");
}

TEST_F(LogWriterTest, AFileThatCannotBeOpenedIsTriedAgain) {
  pattern("blocked.log");
  ASSERT_EQ(mkdir(path("blocked.log").c_str(), 0700), 0);
  add(5, utc(2024, 3, 1, 12, 0, 0), "lost");
  drain();
  ASSERT_EQ(rmdir(path("blocked.log").c_str()), 0);
  add(5, utc(2024, 3, 1, 12, 0, 1), "kept");
  drain();
  EXPECT_EQ(content("blocked.log"), "[5] 20240301120001: kept\n");
}

TEST_F(LogWriterTest, ErrorStreamCopy) {
  set_log_stderr(true);
  add(2, utc(2024, 3, 5, 14, 30, 5), "no file", "extra");
  testing::internal::CaptureStderr();
  drain();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[2] 20240305143005: no file\nextra\n");
  set_log_stderr(false);
  add(2, utc(2024, 3, 5, 14, 30, 5), "quiet");
  testing::internal::CaptureStderr();
  drain();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Runs body in a child process and waits at most ten seconds for it to end.
// Returns its exit code, or -1 when it had to be killed (a hang).
int run_bounded(const std::function<int()>& body) {
  std::fflush(nullptr);
  pid_t child = fork();
  if (child < 0) return -2;
  if (child == 0) exit(body());
  int status = -1;
  for (int i = 0; i < 1000; ++i) {
    if (waitpid(child, &status, WNOHANG) == child)
      return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
  return -1;
}

// Stands for the settings lock, which the writer takes to read log_keep.
mutex keep_mutex;
int keep_three_days() {
  std::lock_guard<mutex> g(keep_mutex);
  return 3;
}

// Starts the real writer thread on the file.
void start_writer(const std::string& file) {
  single_thread_mode = false;
  set_log_filename(str(file.c_str()));
  log_up = true;
  set_log_level(9);
  std::thread(log_writer_thread, keep_three_days).detach();
}

bool file_gets(const std::string& file, const char* text) {
  for (int i = 0; i < 500; ++i) {
    if (read_file(str(file.c_str()), true).find(str(text)) >= 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The real writer thread, in a child process that then ends the normal way
// (exit handlers and static destructors) while the thread still waits on
// log_sema: the lines must reach the file and the exit must not block.
TEST_F(LogWriterTest, RealThreadWritesAndTheProcessStillExits) {
  std::string file = path("thread.log");
  int code = run_bounded([&] {
    log_write(0, 5, str("before the thread"), str::null);
    start_writer(file);
    log_write(0, 5, str("after the thread"), str::null);
    if (!file_gets(file, "after the thread")) return 3;
    // Let the writer go back to its wait before the exit.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return 0;
  });
  ASSERT_NE(code, -1) << "the exit blocked while the writer thread waited";
  EXPECT_EQ(code, 0) << "the writer thread wrote nothing";
  std::string text = content("thread.log");
  EXPECT_NE(text.find(": before the thread\n"), std::string::npos) << text;
  EXPECT_NE(text.find(": after the thread\n"), std::string::npos) << text;
}

// A thread that holds the settings lock and logs (save_settings reporting a
// failed write) must not wait for the writer, which reads log_keep through
// that lock: the writer may not hold log_mutex while it does.
TEST_F(LogWriterTest, WriterReadsLogKeepOutsideTheLogLock) {
  std::string file = path("order.log");
  int code = run_bounded([&] {
    start_writer(file);
    keep_mutex.lock();
    log_write(0, 5, str("one"), str::null);  // wakes the writer
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    log_write(0, 5, str("two"), str::null);
    keep_mutex.unlock();
    return file_gets(file, ": two") ? 0 : 3;
  });
  EXPECT_EQ(code, 0)
      << (code == -1 ? "deadlock between log_mutex and the settings lock"
                     : "lines missing");
}

}  // namespace
