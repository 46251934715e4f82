// Memory dump files.
#include "foundation/memory_dump.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../support/work_dir.h"
#include "foundation/str.h"
#include "foundation/str_storage.h"

namespace {

class DumpFixture : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(work.ok()); }
  std::set<std::string> files() {
    std::set<std::string> names;
    DIR* d = opendir("dump");
    if (!d) return names;
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.insert(e->d_name);
    closedir(d);
    return names;
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static std::string name_of(const void* block) {
    char buf[64];
    snprintf(buf, sizeof buf, "s%p-", block);
    return buf;
  }
  work_dir work;
};

const std::regex statistics_line("^[0-9]+:( [0-9]+/[0-9]+){20} [0-9]+$");

TEST_F(DumpFixture, QuickInfoNumbersFiles) {
  dump_quickinfo();
  dump_quickinfo();
  std::set<std::string> names = files();
  ASSERT_EQ(names.size(), 2u);
  int first = 0;
  ASSERT_EQ(sscanf(names.begin()->c_str(), "quickinfo_%d.txt", &first), 1);
  EXPECT_EQ(first, 1);  // the first quick dump of a process
  EXPECT_TRUE(names.count("quickinfo_" + std::to_string(first + 1) + ".txt"));
  for (auto& n : names)
    EXPECT_TRUE(std::regex_match(read("dump/" + n), statistics_line)) << n;
  struct stat st;
  ASSERT_EQ(stat("dump", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(("dump/" + *names.begin()).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(DumpFixture, BlockFilesNameRingAndRange) {
  str text("0123456789abcdefghij");
  str copy = text;
  str sub = text.substr(5, 3);
  str alone("just one");
  int* object = new int(42);
  str_block* freed;
  {
    str gone("released before the dump");
    freed = gone.block;
  }
  dump_memory();

  EXPECT_TRUE(std::regex_match(read("dump/info.txt"), statistics_line));
  std::set<std::string> names = files();
  std::string shared_name, alone_name;
  for (auto& n : names) {
    if (n.rfind(name_of(text.block), 0) == 0) shared_name = n;
    if (n.rfind(name_of(alone.block), 0) == 0) alone_name = n;
    EXPECT_NE(n.rfind(name_of(freed), 0), 0u) << "free block dumped: " << n;
    EXPECT_NE(
        n.rfind(name_of(reinterpret_cast<char*>(object) - str::header_size), 0),
        0u)
        << "object block dumped: " << n;
  }
  ASSERT_FALSE(shared_name.empty());
  EXPECT_EQ(shared_name, name_of(text.block) + "03-000-020.bin");
  EXPECT_EQ(alone_name, name_of(alone.block) + "01-000-008.bin");
  std::string bytes = read("dump/" + shared_name);
  EXPECT_EQ(int(bytes.size()), text.capacity());
  EXPECT_EQ(bytes.substr(0, 20), "0123456789abcdefghij");
  delete object;
}

// A block shrunk in place heads a region of pieces side by side: the walk
// finds the strings of the head and of a piece in use.
TEST_F(DumpFixture, ShrunkBlockAndItsPiecesAreWalked) {
  single_thread_mode = false;
  str kept;
  str_block* head;
  {
    str text('r', 1000);
    kept = text.substr(0, 4);
    head = text.block;
  }
  ASSERT_EQ(kept.capacity(), 44);  // the upper halves are free pieces
  str_block* piece = reinterpret_cast<str_block*>(
      reinterpret_cast<char*>(head) + 1024);  // the class 3 half
  std::vector<str> hold;
  while (hold.size() < 200000 && (hold.empty() || hold.back().block != piece))
    hold.emplace_back('p', 900);
  ASSERT_EQ(hold.back().block, piece);
  dump_memory();
  std::set<std::string> names = files();
  EXPECT_TRUE(names.count(name_of(head) + "01-000-004.bin"));
  EXPECT_TRUE(names.count(name_of(piece) + "01-000-900.bin"));
  single_thread_mode = true;
}

}  // namespace
