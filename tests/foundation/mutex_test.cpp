// Locks, the single-thread switch, ALERT lines and semaphores.
#include "foundation/mutex.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/single_threaded.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "../support/temp_dir.h"

namespace {

// Opens a fresh temporary log file as log_file and reads it back.
class LogFileFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp.path.empty());
    dir = tmp.path;
    path = dir + "/log.txt";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
    ASSERT_GE(fd, 0);
    log_file.replace(fd, path.c_str());
    single_thread_mode = false;
  }
  void TearDown() override {
    single_thread_mode = true;
    log_file.close();
  }
  std::string contents() {
    std::string out;
    int fd = open(path.c_str(), O_RDONLY);
    char buf[512];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, n);
    close(fd);
    return out;
  }
  temp_dir tmp;
  std::string dir, path;
};

TEST(Mutex, NoOpInSingleThreadMode) {
  if (!__libc_single_threaded)
    GTEST_SKIP() << "another thread ran in this process";
  ASSERT_TRUE(single_thread_mode);
  mutex m;
  m.lock();
  m.lock();  // never blocks, even from the same thread twice
  EXPECT_EQ(m.depth, 0);
  m.unlock();
  m.unlock();
  EXPECT_EQ(m.depth, 0);
}

TEST_F(LogFileFixture, LockUnlockWritesNothing) {
  mutex m;
  m.lock();
  EXPECT_EQ(m.depth, 1);
  m.unlock();
  EXPECT_EQ(m.depth, 0);
  EXPECT_EQ(contents(), "");
}

TEST_F(LogFileFixture, RecursiveLockAlerts) {
  mutex m;
  m.lock();
  m.lock();  // recursive: proceeds with depth 2
  EXPECT_EQ(m.depth, 2);
  m.unlock();
  m.unlock();
  EXPECT_EQ(contents(), "ALERT: Allocate Mutex\nALERT: Release Mutex\n");
}

TEST_F(LogFileFixture, DestroyHeldMutexAlerts) {
  {
    mutex m;
    m.lock();
    // Unlock the POSIX mutex behind the depth's back so destroy is clean.
    pthread_mutex_unlock(&m.m);
  }
  {
    mutex named("table_lock");
    named.lock();
    pthread_mutex_unlock(&named.m);
  }
  EXPECT_EQ(contents(),
            "ALERT: Destroy Mutex\nALERT: table_lock: Destroy Mutex\n");
}

TEST(Mutex, AlertWithoutLogFileIsDropped) {
  ASSERT_FALSE(log_file.is_open());
  mutex m;
  m.depth = 3;  // destroyed "held": nothing to write into, nothing happens
}

TEST(Mutex, LogFileNameAndReplace) {
  char name[64];
  log_file.get_name(name, sizeof name);
  EXPECT_STREQ(name, "");
  int fd = open("/dev/null", O_WRONLY);
  log_file.replace(fd, "logs/today.txt");
  EXPECT_TRUE(log_file.is_open());
  log_file.get_name(name, sizeof name);
  EXPECT_STREQ(name, "logs/today.txt");
  EXPECT_TRUE(log_file.write("x", 1));
  log_file.close();
  EXPECT_FALSE(log_file.is_open());
  EXPECT_FALSE(log_file.write("x", 1));
}

TEST(Mutex, ExcludesOtherThreads) {
  single_thread_mode = false;
  mutex m;
  long counter = 0;
  auto work = [&] {
    for (int i = 0; i < 20000; i++) {
      m.lock();
      counter++;
      m.unlock();
    }
  };
  std::thread a(work), b(work), c(work);
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(counter, 60000);
  EXPECT_EQ(m.depth, 0);
  single_thread_mode = true;
}

TEST(Mutex, RealOnceASecondThreadExists) {
  std::thread([] {}).join();  // the C library now knows of threads
  ASSERT_TRUE(single_thread_mode);
  mutex m;
  m.lock();
  EXPECT_EQ(m.depth, 1);  // the forgotten switch does not leave it open
  m.unlock();
  EXPECT_EQ(m.depth, 0);
}

TEST(Semaphore, Waits) {
  using clock = std::chrono::steady_clock;
  semaphore s;
  s.signal();
  EXPECT_EQ(s.wait(0), 2);
  auto t0 = clock::now();
  EXPECT_EQ(s.wait(0), 1);
  EXPECT_LT(clock::now() - t0,
            std::chrono::milliseconds(90));  // at once, on a loaded machine
  t0 = clock::now();
  EXPECT_EQ(s.wait(100), 1);
  auto waited = clock::now() - t0;
  EXPECT_GE(waited, std::chrono::milliseconds(99));
  EXPECT_LT(waited, std::chrono::milliseconds(1000));
  s.signal();
  s.signal();
  EXPECT_EQ(s.wait(50), 2);
  EXPECT_EQ(s.wait(50), 2);
  EXPECT_EQ(s.wait(50), 1);
}

TEST(Semaphore, WakesWaiterFromOtherThread) {
  semaphore s;
  auto t0 = std::chrono::steady_clock::now();
  std::thread signaller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    s.signal();
  });
  EXPECT_EQ(s.wait(-1), 2);  // -1: practically unlimited
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
  signaller.join();
  std::thread again([&] { s.signal(); });
  EXPECT_EQ(s.wait(), 2);
  again.join();
}

}  // namespace
