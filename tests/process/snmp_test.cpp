#include "process/snmp.h"

#include <gtest/gtest.h>

#include <string>

#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/run_locks.h"
#include "process/statistics.h"
#include "records/cdr_record.h"
#include "voicemail/smtp_client.h"

namespace {

// A GetRequest for one scalar of ours, in the long length form when long_form
// (the BER decoder must take both).
std::string get_request(int scalar, bool long_form) {
  std::string oid =
      std::string("\x06\x0b\x2b\x06\x01\x04\x01\x81\xfd\x59\x01", 11) +
      char(scalar) + '\0';
  std::string vb = "\x30" + std::string(1, char(oid.size() + 2)) + oid +
                   std::string("\x05\x00", 2);
  std::string list = "\x30" + std::string(1, char(vb.size())) + vb;
  std::string pdu_body =
      std::string("\x02\x02\x12\x34\x02\x01\x00\x02\x01\x00", 10) + list;
  std::string pdu = "\xa0" + std::string(1, char(pdu_body.size())) + pdu_body;
  std::string body = std::string("\x02\x01\x00\x04\x06vortal", 11) + pdu;
  if (long_form)
    return "\x30\x82" + std::string(1, '\0') + char(body.size()) + body;
  return "\x30" + std::string(1, char(body.size())) + body;
}

class Snmp : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_assign_defaults();
    set_setting_raw(setting_ip_snmp_community, str("vortal"));
    set_setting_raw(setting_snmp_trusted_ip, str());
    ctrl_run_mutex.lock();
    source.address = str("\x7f\x00\x00\x01", 4);
    source.port = 40000;
  }
  void TearDown() override { ctrl_run_mutex.unlock(); }
  std::string answer(const std::string& request) {
    str a = snmp_answer(str(request.data(), int(request.size())), source);
    return std::string(a.data(), a.length());
  }
  ip_port source;
};

TEST(SnmpInteger, CountersAboveTheSignedRangeWrapModuloTwoToThe31) {
  const struct {
    uint64_t in;
    int32_t out;
  } cases[] = {{0, 0},
               {5, 5},
               {0x7fffffffu, 0x7fffffff},
               {0x80000000u, 0},
               {0x80000005u, 5},
               {0xffffffffu, 0x7fffffff},
               {(uint64_t(1) << 40) + 9, 9}};
  for (const auto& c : cases) EXPECT_EQ(snmp_integer(c.in), c.out) << c.in;
}

TEST_F(Snmp, ShortAndLongLengthFormsGetTheSameAnswer) {
  std::string a = answer(get_request(9, false));
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a, answer(get_request(9, true)));
  // Request id 0x1234 echoed, no error, scalar 9 (rows of calls) is 0.
  EXPECT_NE(a.find(std::string("\xa2", 1)), std::string::npos);
  EXPECT_NE(a.find(std::string("\x02\x02\x12\x34\x02\x01\x00\x02\x01\x00", 10)),
            std::string::npos);
  EXPECT_EQ(a.substr(a.size() - 3), std::string("\x02\x01\x00", 3));
}

TEST_F(Snmp, UntrustedSourceAndWrongCommunityGetNothing) {
  set_setting_raw(setting_snmp_trusted_ip, str("10.0.0.0/8"));
  EXPECT_TRUE(answer(get_request(1, false)).empty());
  set_setting_raw(setting_snmp_trusted_ip, str("127.0.0.1"));
  EXPECT_FALSE(answer(get_request(1, false)).empty());
  // An empty community setting matches only an empty community.
  set_setting_raw(setting_ip_snmp_community, str());
  EXPECT_TRUE(answer(get_request(1, false)).empty());
}

TEST_F(Snmp, EveryTruncationIsDropped) {
  std::string good = get_request(16, true);
  ASSERT_FALSE(answer(good).empty());
  for (size_t n = 0; n < good.size(); n++)
    EXPECT_TRUE(answer(good.substr(0, n)).empty()) << n;
}

}  // namespace

namespace {

TEST(SnmpScalars, CallRecordCountersAndLoadAreTheirSources) {
  int32_t unanswered = cdr_unanswered_count;
  int32_t answered = cdr_answered_count;
  cdr_unanswered_count = 3;
  cdr_answered_count = -2;  // a plain counter that wrapped
  EXPECT_EQ(snmp_scalar_value(5), 3u);
  EXPECT_EQ(snmp_integer(snmp_scalar_value(6)), 0x7ffffffe);
  cdr_unanswered_count = unanswered;
  cdr_answered_count = answered;
  EXPECT_EQ(snmp_scalar_value(15), uint64_t(cpu_load_percent()));
}

TEST(SnmpScalars, MailCountersAreScalarsTwoToFour) {
  int sent = email_sent_count, failed = email_failed_count,
      last = email_last_failed;
  email_sent_count = 7;
  email_failed_count = 4;
  email_last_failed = 1;
  EXPECT_EQ(snmp_scalar_value(2), 7u);
  EXPECT_EQ(snmp_scalar_value(3), 4u);
  EXPECT_EQ(snmp_scalar_value(4), 1u);
  email_sent_count = sent;
  email_failed_count = failed;
  email_last_failed = last;
}

}  // namespace
