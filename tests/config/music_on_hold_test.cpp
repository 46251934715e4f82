#include <gtest/gtest.h>

#include "../support/work_dir.h"
#include "config/prompts.h"
#include "config/schema.h"
#include "config/table.h"

namespace {

void moh_row(int row, const char* domain, const char* text) {
  mohs.set(row, str("name"), str("source"), false, false);
  mohs.set(row, str("domain"), str(domain), false, false);
  mohs.set(row, str("string"), str(text), false, false);
}

TEST(MusicOnHold, SourceOfADomainWithFallbacks) {
  work_dir dir;
  ASSERT_TRUE(dir.ok());
  config_tables_setup();
  moh_row(1, "2", "file:two.wav");
  moh_row(2, "", "file:all.wav");
  moh_row(3, "1", "file:one.wav");
  moh_row(4, "", "file:all2.wav");
  struct {
    int domain;
    const char* moh;
    const char* source;
  } cases[] = {
      {1, "3", "file:one.wav"},   // its own row
      {1, "4", "file:all2.wav"},  // a row for all domains
      {1, "1", "file:all.wav"},   // another domain's row: the first shared one
      {1, "", "file:all.wav"},   {1, "9", "file:all.wav"},  // no such row
      {1, "x", "file:all.wav"},  {0, "", "file:all.wav"},   // no domain
  };
  for (const auto& c : cases) {
    domains.set(1, str("moh"), str(c.moh), false, false);
    EXPECT_EQ(moh_file_for(c.domain), c.source) << c.domain << " " << c.moh;
  }
  mohs.delete_row(2);
  mohs.delete_row(4);
  domains.set(1, str("moh"), str("1"), false, false);
  EXPECT_EQ(moh_file_for(1), "moh.wav");
  mohs.clear();
  EXPECT_EQ(moh_file_for(1), "moh.wav");
}

}  // namespace
