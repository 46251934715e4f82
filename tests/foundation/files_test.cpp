#include "foundation/files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "../support/shell.h"
#include "../support/temp_dir.h"
#include "foundation/log.h"

namespace {

std::string text_of(const str& s) {
  return std::string(reinterpret_cast<const char*>(s.data()), s.length());
}

std::string shell(const std::string& cmd) { return shell_output(cmd); }

mode_t mode_of(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

std::vector<std::string> lines_of(const str& s) {
  std::vector<std::string> out;
  std::string t = text_of(s);
  size_t pos = 0;
  while (pos < t.size()) {
    size_t e = t.find("\r\n", pos);
    if (e == std::string::npos) {
      out.push_back(t.substr(pos) + "<no CRLF>");
      break;
    }
    out.push_back(t.substr(pos, e - pos));
    pos = e + 2;
  }
  return out;
}

class files_test : public ::testing::Test {
 protected:
  temp_dir tmp;
  std::string dir;
  void SetUp() override {
    ASSERT_FALSE(tmp.path.empty());
    dir = tmp.path;
    log_reset_state();
    files_reset_full_disk_log();
    log_up = true;
    set_log_level(9);
  }
  void TearDown() override { log_reset_state(); }
  str path(const std::string& rel) const {
    return str((dir + "/" + rel).c_str());
  }
  std::vector<std::string> logged() const {
    std::vector<std::string> out;
    log_mutex.lock();
    for (const log_entry& e : log_entries)
      out.push_back(std::to_string(e.level) + " " + text_of(e.text));
    log_mutex.unlock();
    return out;
  }
};

}  // namespace

TEST_F(files_test, write_creates_owner_only_parents_and_replaces) {
  str p = path("x/y/z.txt");
  ASSERT_TRUE(write_file(str("first"), p));
  EXPECT_EQ(text_of(read_file(p)), "first");
  EXPECT_EQ(mode_of(dir + "/x"), 0700u);
  EXPECT_EQ(mode_of(dir + "/x/y"), 0700u);
  EXPECT_EQ(mode_of(dir + "/x/y/z.txt"), 0600u);
  ASSERT_TRUE(write_file(str("2nd"), p));
  EXPECT_EQ(text_of(read_file(p)), "2nd");
  // The replacement leaves no temporary file behind.
  EXPECT_EQ(lines_of(list_directory(path("x/y"), false)),
            std::vector<std::string>{"z.txt"});
  ASSERT_TRUE(write_file(str(), p));
  EXPECT_EQ(file_size(p), 0);
  EXPECT_TRUE(logged().empty());
}

TEST_F(files_test, backslash_paths_name_the_same_file) {
  str back((dir + "\\dir\\sub\\f.txt").c_str());
  ASSERT_TRUE(write_file(str("via backslash"), back));
  EXPECT_EQ(text_of(read_file(path("dir/sub/f.txt"))), "via backslash");
  ASSERT_TRUE(append_file(str(" and more"), back));
  EXPECT_EQ(text_of(read_file(back)), "via backslash and more");
  EXPECT_EQ(file_size(back), 22);
}

TEST_F(files_test, make_parent_dirs_creates_all_but_the_last_component) {
  make_parent_dirs(path("a//b/c.txt"));
  EXPECT_EQ(mode_of(dir + "/a/b"), 0700u);
  EXPECT_EQ(mode_of(dir + "/a"), 0700u);
  struct stat st;
  EXPECT_NE(stat((dir + "/a/b/c.txt").c_str(), &st), 0);
  make_parent_dirs(path("a/b/c.txt"));  // existing folders: no harm
  EXPECT_EQ(mode_of(dir + "/a/b"), 0700u);
}

// A ".." segment (with either slash) or a NUL byte; absolute paths and
// names that merely hold dots are fine.
TEST(path_check, parent_segments_and_nul_bytes) {
  struct {
    str path;
    bool refused;
  } cases[] = {
      {"recordings/a.wav", false},
      {"/var/rec/x.wav", false},
      {"a..b/c...wav", false},
      {"..hidden", false},
      {"", false},
      {"..", true},
      {"../x.wav", true},
      {"rec/../../etc/passwd", true},
      {"rec\\..\\x", true},
      {"/abs/..", true},
      {str("a\0b", 3), true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(path_has_parent_or_nul(c.path), c.refused)
        << std::string(c.path.data(), c.path.length());
}

TEST_F(files_test, append_creates_and_appends_in_order) {
  str p = path("cdr/calls.txt");
  ASSERT_TRUE(append_file(str("one\n"), p));
  EXPECT_EQ(mode_of(dir + "/cdr/calls.txt"), 0600u);
  ASSERT_TRUE(append_file(str("two\n"), p));
  EXPECT_EQ(text_of(read_file(p)), "one\ntwo\n");
}

TEST_F(files_test, missing_empty_and_directory) {
  EXPECT_TRUE(read_file(path("missing.txt")).empty());
  EXPECT_TRUE(read_file(str()).empty());
  EXPECT_FALSE(file_exists(path("missing.txt")));
  ASSERT_TRUE(write_file(str(), path("empty.txt")));
  EXPECT_TRUE(read_file(path("empty.txt")).empty());
  EXPECT_FALSE(file_exists(path("empty.txt")));
  EXPECT_TRUE(file_exists(str(dir.c_str())));
  EXPECT_TRUE(read_file(str(dir.c_str())).empty());
  EXPECT_TRUE(logged().empty());
}

TEST_F(files_test, binary_contents_round_trip) {
  std::string bytes;
  for (int i = 0; i < 70000; ++i) bytes += static_cast<char>((i * 7) & 0xFF);
  str data(bytes.data(), static_cast<int>(bytes.size()));
  ASSERT_TRUE(write_file(data, path("bin")));
  EXPECT_EQ(text_of(read_file(path("bin"))), bytes);
  EXPECT_EQ(shell("cat '" + dir + "/bin'"), bytes);
}

TEST_F(files_test, proc_files_are_read_in_chunks_to_their_end) {
  // /proc files report size 0 in their status; the contents must equal what
  // cat reads. /proc/cpuinfo spans many 2 KB chunks (its clock lines may
  // change between two reads, so they are left out of the comparison).
  auto without_mhz = [](const std::string& t) {
    std::string out;
    size_t pos = 0;
    while (pos < t.size()) {
      size_t e = t.find('\n', pos);
      if (e == std::string::npos) e = t.size() - 1;
      std::string line = t.substr(pos, e - pos + 1);
      if (line.rfind("cpu MHz", 0) != 0) out += line;
      pos = e + 1;
    }
    return out;
  };
  std::string want = shell("cat /proc/cpuinfo");
  ASSERT_GT(want.size(), 2048u);
  EXPECT_EQ(without_mhz(text_of(read_file(str("/proc/cpuinfo")))),
            without_mhz(want));
  EXPECT_EQ(text_of(read_file(str("/proc/filesystems"))),
            shell("cat /proc/filesystems"));
}

TEST_F(files_test, list_directory_with_and_without_details) {
  ASSERT_TRUE(write_file(str("hello"), path("d/a.txt")));
  ASSERT_EQ(mkdir((dir + "/d/sub").c_str(), 0700), 0);
  ASSERT_EQ(symlink("a.txt", (dir + "/d/ln").c_str()), 0);
  struct stat st;
  ASSERT_EQ(stat((dir + "/d/sub").c_str(), &st), 0);
  std::set<std::string> want = {
      "a.txt file 5", "sub dir " + std::to_string(st.st_size), "ln file 5"};
  std::vector<std::string> got = lines_of(list_directory(path("d"), true));
  EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), want);
  EXPECT_EQ(got.size(), 3u);
  EXPECT_EQ(lines_of(list_directory(path("d/"), true)), got);
  std::vector<std::string> names = lines_of(list_directory(path("d"), false));
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
            (std::set<std::string>{"a.txt", "sub", "ln"}));
  // Directory order is kept: the same order as the detailed listing.
  for (size_t i = 0; i < names.size() && i < got.size(); ++i)
    EXPECT_EQ(got[i].rfind(names[i] + " ", 0), 0u);
  EXPECT_TRUE(list_directory(path("none"), true).empty());
}

TEST_F(files_test, remove_and_rename_failures_are_logged_unless_quiet) {
  remove_file(path("missing"), true);
  EXPECT_TRUE(logged().empty());
  remove_file(path("missing"), false);
  // The system's error text stands beside its number.
  EXPECT_EQ(logged(),
            std::vector<std::string>{"1 Cannot remove file " + dir +
                                     "/missing (errno=2, No such file or "
                                     "directory)"});

  ASSERT_TRUE(write_file(str("r"), path("old")));
  rename_file(path("old"), path("new"));
  EXPECT_EQ(text_of(read_file(path("new"))), "r");
  EXPECT_FALSE(file_exists(path("old")));
  rename_file(path("old"), path("new2"));
  EXPECT_EQ(logged().back(), "1 Cannot rename file " + dir + "/old to " + dir +
                                 "/new2 (errno=2, No such file or directory)");
  rename_file(path("new"), path("nodir/new"));  // no folder is created
  EXPECT_TRUE(file_exists(path("new")));

  remove_file(path("new"), false);
  EXPECT_FALSE(file_exists(path("new")));
}

TEST_F(files_test, open_failure_is_reported) {
  ASSERT_TRUE(write_file(str("f"), path("plain")));
  // A folder that cannot be made because a file has its name.
  EXPECT_FALSE(write_file(str("x"), path("plain/inner.txt")));
  EXPECT_FALSE(append_file(str("x"), path("plain/inner.txt")));
  std::string msg = "0 Could not open " + dir +
                    "/plain/inner.txt for writing (errno=20, Not a directory)";
  EXPECT_EQ(logged(),
            std::vector<std::string>{msg});  // the second copy is folded
  log_write(log_general, 0, str("next"), str::null);
  EXPECT_EQ(logged()[1], "0 Last message repeated 2 times");
}

TEST_F(files_test, failed_rewrite_keeps_the_old_contents) {
  str p = path("settings.xml");
  ASSERT_TRUE(write_file(str("old contents"), p));
  // Writes beyond 1 KB fail with EFBIG while the limit is in force.
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit old_limit;
  getrlimit(RLIMIT_FSIZE, &old_limit);
  struct rlimit small = old_limit;
  small.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string big(4096, 'x');
  bool ok = write_file(str(big.data(), static_cast<int>(big.size())), p);
  bool ok_append =
      append_file(str(big.data(), static_cast<int>(big.size())), p);
  setrlimit(RLIMIT_FSIZE, &old_limit);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(ok_append);
  std::string got = text_of(read_file(p));
  EXPECT_EQ(got.substr(0, 12), "old contents");
  // The second failure for want of room is not logged within the minute.
  EXPECT_EQ(logged(),
            std::vector<std::string>{"0 Could not write " + dir +
                                     "/settings.xml (errno=27, File too "
                                     "large)"});
  // A failed append leaves the file as it was.
  EXPECT_EQ(got, "old contents");
  std::vector<std::string> left =
      lines_of(list_directory(str(dir.c_str()), false));
  EXPECT_EQ(left, std::vector<std::string>{"settings.xml"});
}

// Leftovers of cut-off rewrites go, in the folder and one level below;
// other files, deeper folders and names that only look alike stay.
TEST_F(files_test, stale_rewrite_temporaries_are_removed) {
  const char* gone[] = {"pbx.xml.tmpAb12Cd", "users/3.xml.tmpZZ99zz",
                        "registrations/index.txt.tmp0a1B2c"};
  const char* kept[] = {"pbx.xml", "users/3.xml", "users/3.xml.tmp12345",
                        "users/notes.tmpabcdef.txt",
                        "cdr/deep/1.xml.tmpAb12Cd"};
  for (const char* name : gone) ASSERT_TRUE(write_file(str("x"), path(name)));
  for (const char* name : kept) ASSERT_TRUE(write_file(str("x"), path(name)));
  EXPECT_EQ(remove_rewrite_temporaries(str(dir.c_str()), true), 3);
  for (const char* name : gone) EXPECT_FALSE(file_exists(path(name))) << name;
  for (const char* name : kept) EXPECT_TRUE(file_exists(path(name))) << name;
  std::vector<std::string> lines = logged();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "1 Removed the stale temporary file " + dir +
                          "/registrations/index.txt.tmp0a1B2c"),
            lines.end());
}

TEST_F(files_test, writing_over_a_directory_fails_cleanly) {
  ASSERT_EQ(mkdir((dir + "/adir").c_str(), 0700), 0);
  EXPECT_FALSE(write_file(str("x"), path("adir")));
  EXPECT_EQ(logged(),
            std::vector<std::string>{"0 Could not write " + dir +
                                     "/adir (errno=21, Is a directory)"});
  EXPECT_EQ(lines_of(list_directory(str(dir.c_str()), false)),
            std::vector<std::string>{"adir"});
}

TEST_F(files_test, rewrite_through_a_symbolic_link_keeps_the_link) {
  ASSERT_TRUE(write_file(str("v1"), path("real/pbx.xml")));
  ASSERT_EQ(
      symlink((dir + "/real/pbx.xml").c_str(), (dir + "/pbx.xml").c_str()), 0);
  ASSERT_TRUE(write_file(str("v2"), path("pbx.xml")));
  struct stat st;
  ASSERT_EQ(lstat((dir + "/pbx.xml").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(text_of(read_file(path("real/pbx.xml"))), "v2");
  EXPECT_EQ(lines_of(list_directory(path("real"), false)),
            std::vector<std::string>{"pbx.xml"});
}

TEST_F(files_test, a_device_is_written_in_place_not_replaced) {
  std::string dev = dir + "/null";
  if (mknod(dev.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0)
    GTEST_SKIP() << "mknod needs root";
  EXPECT_TRUE(write_file(str("discarded"), str(dev.c_str())));
  struct stat st;
  ASSERT_EQ(lstat(dev.c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(lines_of(list_directory(str(dir.c_str()), false)),
            std::vector<std::string>{"null"});
}
