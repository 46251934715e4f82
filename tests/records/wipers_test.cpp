// File wipers: registering, deleting a context, the start-up sweep.
#include "records/wipers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "../support/pbx_config.h"
#include "config/schema.h"

namespace {

bool exists(const char* name) {
  struct stat st;
  return stat(name, &st) == 0;
}
void touch(const char* name) { std::ofstream(name) << "x"; }

struct wipers_test : pbx_config {};

TEST_F(wipers_test, ContextsOwnTheirFiles) {
  touch("a.wav");
  touch("b.wav");
  wiper_add(str("c:1"), str("a.wav"));
  wiper_add(str("c:1"), str("b.wav"));
  // Registering again moves the file, it is not listed twice.
  wiper_add(str("c:2"), str("b.wav"));
  EXPECT_EQ(wipers.row_count(), 2);
  wiper_delete_context(str("c:1"));
  EXPECT_FALSE(exists("a.wav"));
  EXPECT_TRUE(exists("b.wav"));
  EXPECT_EQ(wipers.row_count(), 1);
  // A file already gone is logged and its row goes all the same.
  wiper_add(str("c:3"), str("missing.wav"));
  wiper_delete_context(str("c:3"));
  EXPECT_TRUE(logged_at(
      "Cannot remove file missing.wav (errno=2, No such file or directory)",
      1));
  EXPECT_EQ(wipers.find(col_name, str("missing.wav")), 0);
}

TEST_F(wipers_test, StartupSweepKeepsRecordingFiles) {
  touch("rec.wav");
  touch("name.wav");
  mkdir("sub", 0700);
  touch("sub/keep.txt");
  int r = wipers.new_row(false);
  wipers.set(r, col_name, str("rec.wav"), false, false);
  wipers.set(r, col_context, str("record"), true, false);
  wiper_add(str("c:-5"), str("name.wav"));
  // Stored names that leave the folder are not removed.
  wiper_add(str("c:-5"), str("sub/../sub/keep.txt"));
  wiper_add(str("c:-5"), str("/etc/hostname"));
  wiper_run();
  EXPECT_EQ(wipers.row_count(), 0);
  EXPECT_TRUE(exists("rec.wav"));
  EXPECT_FALSE(exists("name.wav"));
  EXPECT_TRUE(exists("sub/keep.txt"));
  EXPECT_TRUE(exists("/etc/hostname"));
}

}  // namespace
