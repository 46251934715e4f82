// The log line of a wrong password: its text and its limits per source and
// per second, with the count of the lines left out.
#include "registrar/password_failure_log.h"

#include <gtest/gtest.h>

#include "foundation/log.h"
#include "sip/sip_packet.h"
#include "sip/transport_name.h"

namespace {

class PasswordFailureLog : public ::testing::Test {
 protected:
  void SetUp() override {
    log_reset_state();
    log_up = true;
    set_log_level(5);
    set_log_category(log_register, true);
    password_failure_log_reset();
  }
  void TearDown() override {
    password_failure_log_reset();
    log_reset_state();
  }
  // A request from 10.0.0.N:5062 over the transport.
  static sip_packet from(int n, int transport = transport_udp) {
    sip_packet r;
    r.source.address = str("\x0a\x00\x00", 3) + str(char(n), 1);
    r.source.port = 5062;
    r.transport = transport;
    return r;
  }
  static std::vector<str> lines() {
    std::vector<str> out;
    log_mutex.lock();
    for (const log_entry& e : log_pending) out.push_back(e.text);
    log_mutex.unlock();
    return out;
  }
  // A moment in the given second of the monotonic clock.
  static rtimestamp at(int second, int ms = 0) {
    return rtimestamp(int64_t(second) * 1000000000 + int64_t(ms) * 1000000);
  }
};

TEST_F(PasswordFailureLog, NamesAccountSourceAndTransportAtTheDefaultLevel) {
  log_password_failure(from(7, transport_tls), str("201"), at(100));
  std::vector<str> got = lines();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], str("Password does not match for account \"201\" from "
                        "10.0.0.7:5062 over TLS"));
}

TEST_F(PasswordFailureLog, OutsideTextInTheNameIsEscaped) {
  log_password_failure(from(7), str("201\r\nforged line"), at(100));
  std::vector<str> got = lines();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NE(got[0].find("201\\r\\nforged line"), -1) << got[0].c_str();
}

TEST_F(PasswordFailureLog, OneSourceIsCutAndTheNextSecondCountsWhatWentOut) {
  // Other accounts each time: the log counts repeated equal lines itself.
  for (int i = 0; i < 10; ++i)
    log_password_failure(from(1), str::format("20%d", i), at(100, i));
  EXPECT_EQ(int(lines().size()), password_failure_lines_per_source);
  log_password_failure(from(1), "201", at(101));
  std::vector<str> got = lines();
  ASSERT_EQ(int(got.size()), password_failure_lines_per_source + 2);
  EXPECT_EQ(got[password_failure_lines_per_source],
            str::format("%d password failure lines left out",
                        10 - password_failure_lines_per_source));
  EXPECT_NE(got.back().find("Password does not match"), -1);
}

TEST_F(PasswordFailureLog, AllSourcesTogetherAreCutAtTheTotal) {
  for (int n = 1; n <= 50; ++n) log_password_failure(from(n), "201", at(100));
  EXPECT_EQ(int(lines().size()), password_failure_lines_per_second);
  // Another source in the same second is cut too; a new second logs again.
  log_password_failure(from(99), "201", at(100, 999));
  EXPECT_EQ(int(lines().size()), password_failure_lines_per_second);
  log_password_failure(from(99), "201", at(101));
  EXPECT_EQ(int(lines().size()), password_failure_lines_per_second + 2);
}

TEST_F(PasswordFailureLog, NothingBelowTheLevelOrWithTheCategoryOff) {
  set_log_category(log_register, false);
  log_password_failure(from(1), "201", at(100));
  EXPECT_TRUE(lines().empty());
}

}  // namespace
