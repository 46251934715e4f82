#include "registrar/guessing.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "../support/text.h"
#include "config/account_guessing.h"
#include "foundation/hash.h"
#include "foundation/ip_address.h"
#include "foundation/run_locks.h"
#include "foundation/timeout.h"
#include "registrar/digest.h"
#include "registrar/parked_answers.h"
#include "sip/params.h"

namespace {

sip_packet register_from(const char* source, const std::string& authorization,
                         int cseq = 1) {
  std::string text =
      "REGISTER sip:example.com SIP/2.0\r\n"
      "Via: SIP/2.0/UDP 10.0.0.5:5060;branch=z9hG4bK1\r\n"
      "From: <sip:101@example.com>;tag=f1\r\n"
      "To: <sip:101@example.com>\r\n"
      "Call-ID: reg-" +
      std::string(source) + "\r\nCSeq: " + std::to_string(cseq) +
      " REGISTER\r\n";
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

std::vector<sip_packet> resumed;
void keep_resumed(sip_packet& p) { resumed.push_back(p); }

class Guessing : public ::testing::Test {
 protected:
  void SetUp() override {
    digest_lockouts_clear();
    resumed.clear();
    saved_resume = parked_answer_resume;
    parked_answer_resume = keep_resumed;
  }
  void TearDown() override {
    digest_lockouts_clear();
    parked_answer_resume = saved_resume;
  }
  // Fires jobs of the SIP queue, whenever due, until a parked answer's turn
  // came: the tests look at order, not at the clock.
  void next_turn() {
    size_t before = resumed.size();
    srv_run_mutex.lock();
    while (resumed.size() == before && sip_thread_queue.entry_count())
      sip_thread_queue.fire_first();
    srv_run_mutex.unlock();
  }
  // Wrong answers for 101 from n addresses 10.1.0.x, each to its own nonce.
  void wrong_from_addresses(int n) {
    for (int i = 0; i < n; ++i) {
      std::string a = "10.1.0." + std::to_string(i + 1);
      str nonce = challenge(a.c_str());
      sip_packet answer;
      ASSERT_TRUE(refused(
          register_from(a.c_str(), answer_for(nonce, "guess"), 2), answer));
      ASSERT_EQ(answer.code, 401) << i;
    }
  }
  void (*saved_resume)(sip_packet&) = nullptr;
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
// sender do not lock the victim's address out.
TEST_F(Guessing, ForgedWrongAnswersLockNobodyOut) {
  str nonce = challenge("10.0.0.9");
  sip_packet answer;
  for (int i = 0; i < 3 * wrong_answer_limit; ++i) {
    sip_packet r = register_from("10.0.0.5", answer_for(nonce, "guess"));
    r.guess_waited = true;  // tested at once, whatever the account's wait
    ASSERT_TRUE(refused(r, answer));
    EXPECT_EQ(answer.code, 401) << i;
  }
  str own = challenge("10.0.0.5");
  sip_packet r = register_from("10.0.0.5", answer_for(own, "secret"));
  r.guess_waited = true;
  EXPECT_FALSE(refused(r, answer));
}

// Wrong answers from many addresses, one each, make the account's later
// answers wait, a clean address's right one included; when its turn comes
// it is tested at once and passes, and the waits end.
TEST_F(Guessing, ManyAddressesMakeEveryAnswerWait) {
  wrong_from_addresses(account_guess_free);
  EXPECT_GT(account_key_wait_ms(md5_hex(str("101\nsecret"))), 0);
  str nonce = challenge("10.0.0.7");
  sip_packet answer;
  ASSERT_TRUE(
      refused(register_from("10.0.0.7", answer_for(nonce, "secret")), answer));
  EXPECT_TRUE(digest_answer_parked());
  EXPECT_EQ(answer.code, 0);  // nothing to send yet
  EXPECT_EQ(nonces.count(nonce), 1u);
  next_turn();
  ASSERT_EQ(resumed.size(), 1u);
  EXPECT_TRUE(resumed[0].guess_waited);
  EXPECT_FALSE(refused(resumed[0], answer));
  EXPECT_EQ(account_key_wait_ms(md5_hex(str("101\nsecret"))), 0);
}

// Forty answers parked at once are tested one per turn, the owner's first;
// the account keeps at most parked_per_account, and a guesser's extra one
// is dropped while a clean address pushes a guesser's out.
TEST_F(Guessing, ParkedAnswersAreTestedOnePerTurnOwnerFirst) {
  // 10.0.0.50 gave the right answer once: the owner's address.
  str own = challenge("10.0.0.50");
  sip_packet answer;
  ASSERT_FALSE(
      refused(register_from("10.0.0.50", answer_for(own, "secret")), answer));
  wrong_from_addresses(account_guess_free);
  // The 10.1.0.x addresses have guessed: rank guesser.
  for (int i = 0; i < 40; ++i) {
    std::string a = "10.1.0." + std::to_string(i % account_guess_free + 1);
    str nonce = challenge(a.c_str());
    ASSERT_TRUE(refused(
        register_from(a.c_str(), answer_for(nonce, "guess"), 10 + i), answer));
    ASSERT_TRUE(digest_answer_parked());
  }
  EXPECT_EQ(parked_count(), parked_per_account);
  str clean = challenge("10.0.0.60");
  ASSERT_TRUE(
      refused(register_from("10.0.0.60", answer_for(clean, "x")), answer));
  str mine = challenge("10.0.0.50");
  ASSERT_TRUE(
      refused(register_from("10.0.0.50", answer_for(mine, "secret")), answer));
  EXPECT_EQ(parked_count(), parked_per_account);
  next_turn();
  ASSERT_EQ(resumed.size(), 1u);
  EXPECT_EQ(s(ip_to_text(resumed[0].source.address, 0)), "10.0.0.50");
  EXPECT_EQ(parked_count(), parked_per_account - 1);
  // The owner gets in, and the guessers still wait: no free tests for them.
  EXPECT_FALSE(refused(resumed[0], answer));
  EXPECT_GT(account_key_wait_ms(md5_hex(str("101\nsecret"))), 0);
  next_turn();
  ASSERT_EQ(resumed.size(), 2u);
  EXPECT_EQ(s(ip_to_text(resumed[1].source.address, 0)), "10.0.0.60");
  EXPECT_EQ(parked_count(), parked_per_account - 2);
}

// An answer whose test does not happen on its way back (a binding removed
// meanwhile asks the application first) still takes its turn: the next
// parked answer waits as after one more failure, so the queue does not
// drain at once (it did: 200 guessers had 57 answers tested in 300 s).
TEST_F(Guessing, AnAnswerTestedLaterStillTakesItsTurn) {
  wrong_from_addresses(account_guess_free);
  sip_packet answer;
  for (int i = 0; i < 3; ++i) {
    std::string a = "10.2.0." + std::to_string(i + 1);
    str nonce = challenge(a.c_str());
    ASSERT_TRUE(
        refused(register_from(a.c_str(), answer_for(nonce, "x")), answer));
    ASSERT_TRUE(digest_answer_parked());
  }
  rtimestamp::advance_for_test(int(account_guess_first_ms) + 100);
  next_turn();  // keep_resumed tests nothing
  ASSERT_EQ(resumed.size(), 1u);
  rtimestamp now;
  int64_t first = 0;
  EXPECT_GT(sip_thread_queue.time_to_next(now, first),
            int32_t(account_guess_first_ms));
  // When it is tested at last, it counts as any other failure.
  ASSERT_TRUE(refused(resumed[0], answer));
  EXPECT_EQ(account_key_failures(md5_hex(str("101\nsecret"))),
            account_guess_free + 1);
}

// A repetition of a parked request is not parked twice.
TEST_F(Guessing, ARepeatedParkedRequestWaitsOnce) {
  wrong_from_addresses(account_guess_free);
  str nonce = challenge("10.0.0.7");
  sip_packet r = register_from("10.0.0.7", answer_for(nonce, "secret"));
  sip_packet answer;
  ASSERT_TRUE(refused(r, answer));
  ASSERT_TRUE(refused(r, answer));
  EXPECT_EQ(parked_count(), 1);
}

// An answer to no nonce of this server is challenged at once.
TEST_F(Guessing, AnAnswerToAnUnknownNonceIsNotParked) {
  wrong_from_addresses(account_guess_free);
  sip_packet answer;
  ASSERT_TRUE(refused(
      register_from(
          "10.0.0.7",
          answer_for(str("0123456789abcdef0123456789abcdef"), "secret")),
      answer));
  EXPECT_FALSE(digest_answer_parked());
  EXPECT_EQ(answer.code, 401);
  EXPECT_TRUE(answer.has_header("WWW-Authenticate"));
}

}  // namespace
