#include "process/daemon.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>

#include <set>
#include <string>

#include "../support/work_dir.h"
#include "foundation/files.h"

namespace {

std::set<int> cpus_of(const cpu_set_t& set) {
  std::set<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &set)) cpus.insert(cpu);
  return cpus;
}

TEST(Daemon, AffinityMaskIsHexadecimalAsTasksetPrintsIt) {
  struct {
    const char* text;
    bool ok;
    std::set<int> cpus;
  } cases[] = {
      {"1", true, {0}},    {"3", true, {0, 1}},
      {"0x10", true, {4}}, {"ff00", true, {8, 9, 10, 11, 12, 13, 14, 15}},
      {"A", true, {1, 3}}, {" 2 ", true, {1}},
      {"", false, {}},     {"0", false, {}},
      {"0x", false, {}},   {"1g", false, {}},
      {"-1", false, {}},
  };
  for (const auto& c : cases) {
    cpu_set_t set;
    EXPECT_EQ(parse_affinity_mask(str(c.text), set), c.ok) << c.text;
    if (c.ok) EXPECT_EQ(cpus_of(set), c.cpus) << c.text;
  }
}

TEST(Daemon, PidFileHoldsTheDecimalPidAndALineFeed) {
  work_dir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(write_pid_file(str("run/deravud.pid"), 4711));
  EXPECT_EQ(read_file(str("run/deravud.pid")), "4711\n");
  EXPECT_EQ(command_output("stat -c %a run/deravud.pid"), "600");
  ASSERT_TRUE(write_pid_file(str("run/deravud.pid"), 12));
  EXPECT_EQ(read_file(str("run/deravud.pid")), "12\n");
}

TEST(Daemon, PidFilePathIsTakenBeforeTheWorkingDirectoryChanges) {
  work_dir dir;
  ASSERT_TRUE(dir.ok());
  EXPECT_EQ(absolute_path(str("p.pid")), str((dir.path + "/p.pid").c_str()));
  EXPECT_EQ(absolute_path(str("/var/run/p.pid")), "/var/run/p.pid");
  EXPECT_EQ(absolute_path(str()), "");
}

TEST(Daemon, OpenFileLimitReachesTheHardLimit) {
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  rlimit low{256, before.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  long soft = raise_open_file_limit();
  rlimit after{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &after), 0);
  EXPECT_EQ(rlim_t(soft), after.rlim_cur);
  EXPECT_GE(after.rlim_cur,
            before.rlim_max == RLIM_INFINITY ? rlim_t(65536) : before.rlim_max);
}

}  // namespace
