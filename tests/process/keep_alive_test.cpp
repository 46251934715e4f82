#include "process/keep_alive.h"

#include <gtest/gtest.h>

#include "foundation/clock.h"

namespace {

TEST(KeepAlive, FirstRunTenSecondsAheadThenAtQuarterMinuteBoundaries) {
  keep_alive_start();
  EXPECT_NEAR(keep_alive_job.remaining_ms(), 10000, 50);
  cpu_sampling_start();
  EXPECT_NEAR(cpu_sample_job.remaining_ms(), 3000, 50);

  // A run re-arms itself for the next multiple of 15 s of the wall clock,
  // counted in whole seconds: the time it aims at lies within a second of
  // a boundary (either side, since the wall clock may pass one meanwhile).
  keep_alive_timer();
  time_ms now = time_ms_now();
  int64_t aim_ms = int64_t(now.value) + keep_alive_job.remaining_ms();
  int64_t off_ms = aim_ms % 15000;
  EXPECT_TRUE(off_ms <= 1050 || off_ms >= 15000 - 1050)
      << "aims " << off_ms << " ms past a quarter-minute boundary";
  EXPECT_GE(keep_alive_job.remaining_s(), 0);
  EXPECT_LE(keep_alive_job.remaining_s(), 15);
  keep_alive_job.clear();
  cpu_sample_job.clear();
}

}  // namespace
