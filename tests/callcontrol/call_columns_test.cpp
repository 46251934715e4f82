// Writing back the changed columns of a call's row.
#include "callcontrol/call_columns.h"

#include "leg_fixture.h"

namespace {

using CallColumns = leg_fixture;

TEST_F(CallColumns, SetsOnlyTheChangedColumns) {
  int row = leg("a@h#1");
  calls.set(row, col_ivr_state, str("row"), false, false);
  calls.set(row, col_ivr_files, str("row"), false, false);
  // The state is unchanged against what was read, so the row keeps its own
  // value; the files changed and are written, also to an empty text.
  const str read("read"), now("now"), empty;
  EXPECT_TRUE(write_changed_call_columns(
      row, {{col_ivr_state, read, read}, {col_ivr_files, empty, now}}, false));
  EXPECT_EQ(col(row, col_ivr_state), "row");
  EXPECT_EQ(col(row, col_ivr_files), "");

  EXPECT_FALSE(write_changed_call_columns(
      row, {{col_ivr_state, now, now}, {col_ivr_var1, empty, empty}}, true));
  EXPECT_EQ(col(row, col_ivr_state), "row");
}

}  // namespace
