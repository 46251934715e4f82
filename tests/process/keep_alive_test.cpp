#include "process/keep_alive.h"

#include <gtest/gtest.h>

#include "foundation/clock.h"

namespace {

TEST(KeepAlive, FirstRunTenSecondsAheadThenAtQuarterMinuteBoundaries) {
  keep_alive_start();
  EXPECT_NEAR(keep_alive_job.remaining_ms(), 10000, 50);
  cpu_sampling_start();
  EXPECT_NEAR(cpu_sample_job.remaining_ms(), 3000, 50);

  // A run re-arms itself for the next multiple of 15 s of the wall clock.
  keep_alive_timer();
  time_ms now = time_ms_now();
  int64_t next_boundary_ms = (now.value / 15000 + 1) * 15000;
  EXPECT_NEAR(keep_alive_job.remaining_ms(),
              double(next_boundary_ms - int64_t(now.value)), 1000);
  EXPECT_GE(keep_alive_job.remaining_s(), 0);
  EXPECT_LE(keep_alive_job.remaining_s(), 15);
  keep_alive_job.clear();
  cpu_sample_job.clear();
}

}  // namespace
