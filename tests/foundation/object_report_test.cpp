#include "foundation/object_report.h"

#include <gtest/gtest.h>

namespace {

int counted = 3;

TEST(ObjectReport, OneLineEachInOrderEndedByCrLf) {
  object_report_clear();
  EXPECT_EQ(object_report(), "");
  object_report_add("srv_queue", [] { return counted; });
  object_report_add("ctrl_queue", [] { return 0; });
  EXPECT_EQ(object_report(), "srv_queue: 3\r\nctrl_queue: 0\r\n");
  counted = -1;  // counted at report time, not at registration
  EXPECT_EQ(object_report(), "srv_queue: -1\r\nctrl_queue: 0\r\n");
  object_report_clear();
}

}  // namespace
