// The process's object report lines: the conference mixers counted.
#include "process/object_counters.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/object_report.h"
#include "media/rtp/confmix.h"

namespace {

std::string report_text() {
  str r = object_report();
  return std::string(r.data(), size_t(r.length()));
}

TEST(object_counters, ConferenceMixersAreCounted) {
  object_report_clear();
  register_object_counters();
  EXPECT_NE(report_text().find("confmixs: 0\r\n"), std::string::npos);
  confmixs[4] = new confmix(4);
  confmixs[9] = new confmix(9);
  EXPECT_NE(report_text().find("confmixs: 2\r\n"), std::string::npos);
  for (auto& [id, m] : confmixs) delete m;
  confmixs.clear();
  object_report_clear();
}

}  // namespace
