#include "registrar/guessing.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "../support/text.h"
#include "foundation/hash.h"
#include "foundation/ip_address.h"
#include "registrar/digest.h"
#include "sip/params.h"

namespace {

sip_packet register_from(const char* source, const std::string& authorization) {
  std::string text =
      "REGISTER sip:example.com SIP/2.0\r\n"
      "Via: SIP/2.0/UDP 10.0.0.5:5060;branch=z9hG4bK1\r\n"
      "From: <sip:101@example.com>;tag=f1\r\n"
      "To: <sip:101@example.com>\r\n"
      "Call-ID: reg-1\r\nCSeq: 1 REGISTER\r\n";
  if (!authorization.empty())
    text += "Authorization: " + authorization + "\r\n";
  text += "Content-Length: 0\r\n\r\n";
  sip_packet p;
  EXPECT_EQ(p.parse(str(text.c_str())), sip_parse_ok);
  p.source.address = ip_from_text(source);
  p.source.port = 5060;
  p.transport = 1;
  return p;
}

std::string answer_for(const str& nonce, const char* password) {
  str response =
      http_digest_response(nonce, "101", "example.com", password, "REGISTER",
                           "sip:example.com", "", "", "");
  return "Digest username=\"101\",nonce=\"" + s(nonce) +
         "\",uri=\"sip:example.com\",response=\"" + s(response) + "\"";
}

class Guessing : public ::testing::Test {
 protected:
  void SetUp() override { digest_lockouts_clear(); }
  void TearDown() override { digest_lockouts_clear(); }
  // The refusal of one request (false when it passed) and its delay.
  bool refused(const sip_packet& r, sip_packet& answer) {
    return digest_refusal(r, nonces, "example.com", "101", "secret", answer);
  }
  str challenge(const char* source) {
    sip_packet answer;
    EXPECT_TRUE(refused(register_from(source, ""), answer));
    return param_value(
        answer.get_header("WWW-Authenticate").words_from(1, str::lws), "nonce",
        ',');
  }
  nonce_set nonces;
};

TEST_F(Guessing, ANonceNamesTheAddressItWasGivenTo) {
  str a = ip_from_text("10.0.0.5"), b = ip_from_text("10.0.0.6");
  str nonce = make_address_nonce(a);
  EXPECT_TRUE(std::regex_match(s(nonce), std::regex("[0-9a-f]{32}")))
      << s(nonce);
  EXPECT_TRUE(nonce_issued_to(nonce, a));
  EXPECT_FALSE(nonce_issued_to(nonce, b));
  EXPECT_FALSE(nonce_issued_to(nonce, ip_from_text("::ffff:10.0.0.5")));
  std::string forged = s(nonce);
  forged[3] = forged[3] == '0' ? '1' : '0';
  EXPECT_FALSE(nonce_issued_to(str(forged.c_str()), a));
  EXPECT_FALSE(nonce_issued_to(nonce.left(31), a));
  EXPECT_NE(s(make_address_nonce(a)), s(nonce));
}

// Wrong answers sent "from" a victim with nonces that were issued to the
// sender count against nobody's address: the victim still registers.
TEST_F(Guessing, ForgedWrongAnswersLockNobodyOut) {
  str nonce = challenge("10.0.0.9");
  sip_packet answer;
  for (int i = 0; i < 3 * wrong_answer_limit; ++i) {
    ASSERT_TRUE(
        refused(register_from("10.0.0.5", answer_for(nonce, "guess")), answer));
    EXPECT_EQ(answer.code, 401) << i;
  }
  str own = challenge("10.0.0.5");
  EXPECT_FALSE(
      refused(register_from("10.0.0.5", answer_for(own, "secret")), answer));
  EXPECT_FALSE(guessing_source(ip_from_text("10.0.0.5"), rtimestamp::now()));
}

TEST_F(Guessing, TheDelayGrowsWithTheAccountsWrongAnswers) {
  std::vector<int64_t> want = {0,    0,    0,     0,     0,     1000, 2000,
                               4000, 8000, 16000, 32000, 60000, 60000};
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_EQ(account_delay_ms(static_cast<int>(i + 1)), want[i]) << i + 1;
}

// Past the threshold a guessing source is tested only once the delay of the
// last wrong answer has run out: the right password in between is refused
// as a wrong one. An address that has not guessed passes at once.
TEST_F(Guessing, AGuessingSourceIsTestedOnlyNowAndThen) {
  str nonce = challenge("10.0.0.5");
  sip_packet answer;
  for (int i = 0; i <= account_slow_after; ++i) {
    ASSERT_TRUE(
        refused(register_from("10.0.0.5", answer_for(nonce, "guess")), answer));
    EXPECT_EQ(digest_answer_delay_ms(), i < account_slow_after ? 0 : 1000);
  }
  ASSERT_TRUE(
      refused(register_from("10.0.0.5", answer_for(nonce, "secret")), answer));
  EXPECT_EQ(answer.code, 401);
  EXPECT_EQ(s(answer.get_header("Warning")),
            "399 example.com Password does not match");
  EXPECT_EQ(nonces.count(nonce), 1u);  // untested: the nonce stays
  EXPECT_FALSE(account_open_to_guessing_source(md5_hex(str("101\nsecret")),
                                               rtimestamp::now()));
  str clean = challenge("10.0.0.7");
  EXPECT_FALSE(
      refused(register_from("10.0.0.7", answer_for(clean, "secret")), answer));
  EXPECT_EQ(digest_answer_delay_ms(), 0);
}

}  // namespace
