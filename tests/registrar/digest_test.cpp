#include "registrar/digest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>

#include "../support/text.h"
#include "config/settings.h"
#include "foundation/hash.h"
#include "foundation/ip_address.h"
#include "foundation/log.h"
#include "sip/params.h"
#include "transport/challenge_answer.h"
#include "transport/dispatch_hooks.h"

namespace {

constexpr int setting_app_user_agent = 173;

// A REGISTER from 10.0.0.5 with the given Authorization header values.
sip_packet request_with(const std::vector<std::string>& authorizations,
                        const char* method = "REGISTER",
                        const char* source = "10.0.0.5") {
  std::string text = std::string(method) +
                     " sip:example.com SIP/2.0\r\n"
                     "Via: SIP/2.0/UDP 10.0.0.5:5060;branch=z9hG4bK1\r\n"
                     "From: <sip:101@example.com>;tag=f1\r\n"
                     "To: <sip:101@example.com>\r\n"
                     "Call-ID: reg-1\r\n"
                     "CSeq: 1 " +
                     method + "\r\n";
  for (const std::string& a : authorizations)
    text += "Authorization: " + a + "\r\n";
  text += "Content-Length: 0\r\n\r\n";
  sip_packet p;
  EXPECT_EQ(p.parse(str(text.c_str())), sip_parse_ok) << text;
  p.source.address = ip_from_text(source);
  p.source.port = 5060;
  p.transport = 1;
  p.local_socket = "udp:10.0.0.1:5060";
  return p;
}

// The answer a client gives with the server's no-qop formula.
std::string answer_for(const str& nonce, const char* password,
                       const char* user = "101",
                       const char* uri = "sip:example.com") {
  str response = http_digest_response(nonce, user, "example.com", password,
                                      "REGISTER", uri, "", "", "");
  return "Digest username=\"" + std::string(user) +
         "\",realm=\"example.com\",nonce=\"" + s(nonce) + "\",uri=\"" + uri +
         "\",response=\"" + s(response) + "\",algorithm=MD5";
}

str nonce_of(const sip_packet& challenge) {
  return param_value(
      challenge.get_header("WWW-Authenticate").words_from(1, str::lws), "nonce",
      ',');
}

class ServerDigest : public ::testing::Test {
 protected:
  void SetUp() override {
    digest_lockouts_clear();
    saved_agent = get_setting(setting_app_user_agent);
    set_setting_raw(setting_app_user_agent, "Deravud");
    creds.realm = "example.com";
    creds.username = "101";
    creds.password = "secret";
    log_reset_state();
    log_up = true;
    set_log_level(9);
    set_log_category(log_register, true);
  }
  void TearDown() override {
    set_setting_raw(setting_app_user_agent, saved_agent);
    digest_lockouts_clear();
    log_reset_state();
  }
  // Challenges once and returns the nonce issued.
  str challenge() {
    sip_packet answer;
    EXPECT_TRUE(refuse(request_with({}), answer));
    return nonce_of(answer);
  }

  bool refuse(const sip_packet& r, sip_packet& answer) {
    return digest_refusal(r, creds.nonces, creds.realm, creds.username,
                          creds.password, answer);
  }

  str saved_agent;
  digest_credentials creds;
};

TEST(DigestVectors, ClientAnswersMatchThePublishedExamples) {
  // RFC 2617 section 3.5 with its cnonce.
  EXPECT_EQ(s(digest_answer_text(
                "testrealm@host.com", "dcd98b7102dd2f0e8b11d0f600bfb0c093",
                "Mufasa", "Circle Of Life", "GET", "/dir/index.html", "auth",
                "00000001", "0a4f113b", "5ccc069c403ebaf9f0171e9517f40e41")),
            "Digest realm=\"testrealm@host.com\","
            "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\","
            "response=\"6629fae49393a05397450978507c4ef1\","
            "username=\"Mufasa\",uri=\"/dir/index.html\",qop=auth,"
            "nc=00000001,cnonce=\"0a4f113b\","
            "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\",algorithm=MD5");
  // RFC 7616 section 3.9.1, MD5.
  str rfc7616 = digest_answer_text(
      "http-auth@example.org", "7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v",
      "Mufasa", "Circle of Life", "GET", "/dir/index.html", "auth", "00000001",
      "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ", "");
  EXPECT_EQ(s(param_value(rfc7616.words_from(1, str::lws), "response", ',')),
            "8ca523f5e9506fed4657c9700eebdbec");
  EXPECT_EQ(s(rfc7616).find("opaque"), std::string::npos);
}

TEST(DigestVectors, TheServerChecksTheNoQopForm) {
  nonce_set nonces{{"dcd98b7102dd2f0e8b11d0f600bfb0c093", rtimestamp::now()}};
  digest_check state;
  EXPECT_TRUE(check_authorization(
      "Digest username=\"Mufasa\",nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\","
      "uri=\"/dir/index.html\",response=\"670fd8c2df070c60b045671b8b24ff02\"",
      "GET", "/dir/index.html", "testrealm@host.com", "Mufasa",
      "Circle Of Life", nonces, state));
  EXPECT_TRUE(nonces.empty());
}

TEST(CheckAuthorization, WhatAHeaderValueShows) {
  const char* nonce = "0123456789abcdef0123456789abcdef";
  str right = http_digest_response(nonce, "101", "example.com", "secret",
                                   "REGISTER", "sip:example.com", "", "", "");
  std::string r = s(right);
  struct {
    const char* name;
    std::string header;
    bool expired;
    bool passes;
    bool known;
    bool stale;
    bool nonce_left;
    bool uri_mismatch = false;
  } cases[] = {
      {"right",
       "Digest username=\"101\",nonce=\"" + std::string(nonce) +
           "\",uri=\"sip:example.com\",response=\"" + r + "\"",
       false, true, false, false, false},
      {"no username, no uri",
       "Digest nonce=\"" + std::string(nonce) + "\",response=\"" + r + "\"",
       false, true, false, false, false},
      {"other realm ignored",
       "Digest realm=\"elsewhere\",nonce=\"" + std::string(nonce) +
           "\",response=\"" + r + "\",qop=auth,nc=00000009,cnonce=\"x\"",
       false, true, false, false, false},
      {"wrong response",
       "Digest nonce=\"" + std::string(nonce) + "\",response=\"00\"", false,
       false, true, false, true},
      {"other user",
       "Digest username=\"102\",nonce=\"" + std::string(nonce) +
           "\",response=\"" + r + "\"",
       false, false, false, false, true},
      {"other uri",
       "Digest nonce=\"" + std::string(nonce) +
           "\",uri=\"sip:other.com\",response=\"" + r + "\"",
       false, false, false, false, true, true},
      {"explicit port is another uri",
       "Digest nonce=\"" + std::string(nonce) +
           "\",uri=\"sip:example.com:5060\",response=\"" + r + "\"",
       false, false, false, false, true, true},
      {"host in capitals is the same uri",
       "Digest nonce=\"" + std::string(nonce) +
           "\",uri=\"SIP:EXAMPLE.com\",response=\"" +
           s(http_digest_response(nonce, "101", "example.com", "secret",
                                  "REGISTER", "SIP:EXAMPLE.com", "", "", "")) +
           "\"",
       false, true, false, false, false},
      {"unknown nonce", "Digest nonce=\"ffff\",response=\"" + r + "\"", false,
       false, false, false, true},
      {"expired, right",
       "Digest nonce=\"" + std::string(nonce) + "\",response=\"" + r + "\"",
       true, false, false, true, false},
      {"expired, wrong",
       "Digest nonce=\"" + std::string(nonce) + "\",response=\"00\"", true,
       false, false, false, false},
  };
  for (const auto& c : cases) {
    rtimestamp issued = rtimestamp::now();
    if (c.expired) issued = issued - rtimestamp::from_s(nonce_lifetime_s + 1);
    nonce_set nonces{{nonce, issued}};
    digest_check state;
    EXPECT_EQ(check_authorization(str(c.header.c_str()), "REGISTER",
                                  "sip:example.com", "example.com", "101",
                                  "secret", nonces, state),
              c.passes)
        << c.name;
    EXPECT_EQ(state.known, c.known) << c.name;
    EXPECT_EQ(state.stale, c.stale) << c.name;
    EXPECT_EQ(nonces.count(nonce) == 1, c.nonce_left) << c.name;
    EXPECT_EQ(state.uri_mismatch, c.uri_mismatch) << c.name;
  }
}

TEST_F(ServerDigest, AnAnswerForAnotherUriIsABadRequest) {
  str nonce = challenge();
  sip_packet answer;
  ASSERT_TRUE(refuse(
      request_with({answer_for(nonce, "secret", "101", "sip:other.com")}),
      answer));
  EXPECT_EQ(answer.code, 400);
  EXPECT_EQ(s(answer.reason), "Bad Request");
  EXPECT_FALSE(answer.has_header("WWW-Authenticate"));
  // The log tells what happened, not that the caller is unknown.
  std::vector<std::string> lines;
  for (const log_entry& e : log_entries) lines.push_back(s(e.text));
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Digest answer for account \"101\" from 10.0.0.5:5060 "
                      "over UDP names another URI than its REGISTER: 400 Bad "
                      "Request"),
            lines.end());
  // The nonce is untouched and serves an answer for the right uri.
  EXPECT_FALSE(refuse(
      request_with({answer_for(nonce, "secret", "101", "sip:EXAMPLE.COM")}),
      answer));
}

TEST_F(ServerDigest, TheChallengeTextAndItsHeaders) {
  sip_packet req = request_with({});
  sip_packet answer;
  ASSERT_TRUE(refuse(req, answer));
  EXPECT_EQ(answer.code, 401);
  EXPECT_EQ(s(answer.reason), "Authentication Required");
  EXPECT_EQ(s(answer.get_header("User-Agent")), "Deravud/3.5.0.3301");
  EXPECT_EQ(s(answer.local_socket), "udp:10.0.0.1:5060");
  std::string www = s(answer.get_header("WWW-Authenticate"));
  EXPECT_TRUE(std::regex_match(
      www, std::regex("Digest realm=\"example\\.com\",nonce=\"[0-9a-f]{32}\","
                      "domain=\"sip:example\\.com\",algorithm=MD5")))
      << www;
  ASSERT_EQ(creds.nonces.size(), 1u);
  EXPECT_EQ(creds.nonces.begin()->first, nonce_of(answer));
  // Nonces are not repeated.
  EXPECT_NE(s(challenge()), s(nonce_of(answer)));
}

TEST_F(ServerDigest, ARightAnswerPassesOnceAndItsReplayIsChallengedAfresh) {
  str nonce = challenge();
  sip_packet req = request_with({answer_for(nonce, "secret")});
  sip_packet answer;
  EXPECT_FALSE(refuse(req, answer));
  EXPECT_EQ(creds.nonces.count(nonce), 0u);
  ASSERT_TRUE(refuse(req, answer));
  EXPECT_EQ(answer.code, 401);
  EXPECT_FALSE(answer.has_header("Warning"));
  EXPECT_NE(s(nonce_of(answer)), "");
  EXPECT_NE(s(nonce_of(answer)), s(nonce));
}

TEST_F(ServerDigest, AWrongPasswordIsToldWhyAndKeepsTheNonce) {
  str nonce = challenge();
  sip_packet answer;
  ASSERT_TRUE(refuse(request_with({answer_for(nonce, "guess")}), answer));
  EXPECT_EQ(answer.code, 401);
  EXPECT_EQ(s(answer.get_header("Warning")),
            "399 example.com Password does not match");
  EXPECT_FALSE(answer.has_header("WWW-Authenticate"));
  EXPECT_EQ(creds.nonces.size(), 1u);
  // The nonce still serves the right password.
  EXPECT_FALSE(refuse(request_with({answer_for(nonce, "secret")}), answer));
}

TEST_F(ServerDigest, AnyOfSeveralAuthorizationHeadersMayPass) {
  str nonce = challenge();
  sip_packet answer;
  EXPECT_FALSE(refuse(request_with({"Digest nonce=\"other\",response=\"1\"",
                                    answer_for(nonce, "secret")}),
                      answer));
}

TEST_F(ServerDigest, AStaleButRightAnswerGetsAStaleChallenge) {
  str nonce = challenge();
  creds.nonces[nonce] =
      rtimestamp::now() - rtimestamp::from_s(nonce_lifetime_s + 5);
  sip_packet answer;
  ASSERT_TRUE(refuse(request_with({answer_for(nonce, "secret")}), answer));
  std::string www = s(answer.get_header("WWW-Authenticate"));
  EXPECT_EQ(www.substr(www.size() - 24), "algorithm=MD5,stale=true") << www;
  EXPECT_EQ(creds.nonces.count(nonce), 0u);
  EXPECT_EQ(creds.nonces.size(), 1u);
}

TEST_F(ServerDigest, ThreeHundredChallengesKeep257Nonces) {
  std::vector<str> issued;
  for (int i = 0; i < 300; ++i) issued.push_back(challenge());
  EXPECT_EQ(creds.nonces.size(), size_t(nonce_set_limit + 1));
  // The ones trimmed were the first in order. One issued to another
  // address starts again; one issued to this source still serves it once.
  int trimmed = 0;
  for (const str& n : issued) {
    if (creds.nonces.count(n)) continue;
    ++trimmed;
    sip_packet answer;
    ASSERT_TRUE(
        refuse(request_with({answer_for(n, "secret")}, "REGISTER", "10.0.0.6"),
               answer));
    EXPECT_TRUE(answer.has_header("WWW-Authenticate"));
    EXPECT_FALSE(answer.has_header("Warning"));
    EXPECT_FALSE(refuse(request_with({answer_for(n, "secret")}), answer));
    ASSERT_TRUE(refuse(request_with({answer_for(n, "secret")}), answer));
    EXPECT_TRUE(answer.has_header("WWW-Authenticate"));
    break;
  }
  EXPECT_EQ(trimmed, 1);
}

// The challenge of an object since freed (a call port or a binding that
// made room) is still answered: by the source it was issued to, once.
TEST_F(ServerDigest, ANonceOfAFreedObjectServesItsSourceOnce) {
  str nonce = challenge();
  digest_credentials fresh = creds;
  fresh.nonces.clear();
  sip_packet answer;
  auto refuse_fresh = [&](const sip_packet& r) {
    return digest_refusal(r, fresh.nonces, fresh.realm, fresh.username,
                          fresh.password, answer);
  };
  EXPECT_TRUE(refuse_fresh(
      request_with({answer_for(nonce, "secret")}, "REGISTER", "10.0.0.6")));
  EXPECT_FALSE(refuse_fresh(request_with({answer_for(nonce, "secret")})));
  // Spent: neither the freed object's set nor a new one takes it again.
  EXPECT_TRUE(refuse(request_with({answer_for(nonce, "secret")}), answer));
  fresh.nonces.clear();
  EXPECT_TRUE(refuse_fresh(request_with({answer_for(nonce, "secret")})));
  // A wrong answer to it is a wrong answer, not a new challenge.
  str other = challenge();
  fresh.nonces.clear();
  ASSERT_TRUE(refuse_fresh(request_with({answer_for(other, "guess")})));
  EXPECT_EQ(s(answer.get_header("Warning")),
            "399 example.com Password does not match");
}

// Ten wrong answers for one account from one address refuse that account
// from there, the right password included; another address, and another
// account behind the same address, go on.
TEST_F(ServerDigest, WrongAnswersLockOneAccountOutOfOneSource) {
  str nonce = challenge();
  sip_packet answer;
  for (int i = 0; i < wrong_answer_limit; ++i) {
    sip_packet r = request_with({answer_for(nonce, "guess")});
    r.guess_waited = true;  // tested at once, whatever the account's wait
    ASSERT_TRUE(refuse(r, answer));
    EXPECT_EQ(answer.code, 401) << i;
  }
  // Beside the wrong-password lines, one line of the lock-out.
  std::vector<std::string> lockouts;
  for (const log_entry& e : log_entries)
    if (s(e.text).rfind("Authentication:", 0) == 0)
      lockouts.push_back(s(e.text));
  ASSERT_EQ(lockouts.size(), 1u);
  EXPECT_EQ(lockouts[0],
            "Authentication: 10 wrong passwords of 101 from 10.0.0.5 within "
            "60 s, refusing 101 from there for 60 s");
  sip_packet right = request_with({answer_for(nonce, "secret")});
  right.guess_waited = true;
  ASSERT_TRUE(refuse(right, answer));
  EXPECT_EQ(answer.code, 403);
  EXPECT_EQ(s(answer.reason), "Forbidden");
  sip_packet elsewhere =
      request_with({answer_for(nonce, "secret")}, "REGISTER", "10.0.0.6");
  elsewhere.guess_waited = true;
  EXPECT_FALSE(refuse(elsewhere, answer));
  // 102 behind the guesser's address.
  creds.username = "102";
  creds.password = "other";
  str other = challenge();
  EXPECT_FALSE(
      refuse(request_with({answer_for(other, "other", "102")}), answer));
}

TEST_F(ServerDigest, NoPasswordNoTest) {
  creds.password = "";
  sip_packet answer;
  EXPECT_FALSE(refuse(request_with({}), answer));
  EXPECT_TRUE(creds.nonces.empty());
}

TEST_F(ServerDigest, TheAddressListRefusesBeforeAnyDigestTest) {
  struct {
    const char* list;
    bool refused;
  } cases[] = {{"", false},
               {" \t", false},
               {"10.0.0.0/8", false},
               {"192.168.1.0/24 10.0.0.5", false},
               {"192.168.1.0/24", true},
               {"localhost", true}};
  for (const auto& c : cases) {
    creds.trusted = c.list;
    creds.nonces.clear();
    sip_packet answer;
    bool refused = registration_refusal(request_with({}), creds, answer);
    EXPECT_TRUE(refused) << c.list;  // refused either way: no credentials
    EXPECT_EQ(answer.code, c.refused ? 403 : 401) << c.list;
    if (c.refused) {
      EXPECT_EQ(s(answer.reason), "Forbidden");
      EXPECT_EQ(s(answer.get_header("User-Agent")), "Deravud/3.5.0.3301");
      EXPECT_TRUE(creds.nonces.empty()) << c.list;
    }
  }
  sip_packet authenticated = request_with({});
  authenticated.authenticated = true;
  sip_packet answer;
  EXPECT_FALSE(registration_refusal(authenticated, creds, answer));
}

TEST_F(ServerDigest, WhichRequestsOfACallLegAreTested) {
  struct {
    const char* method;
    leg_challenge_flags flags;
    bool tested;
  } cases[] = {
      {"INVITE", {}, true},
      {"ACK", {true, true, true, false}, false},
      {"CANCEL", {}, false},
      {"CANCEL", {true, false, false, false}, true},
      {"BYE", {}, false},
      {"BYE", {false, true, false, false}, true},
      {"INVITE", {false, false, false, true}, false},  // dialog under way
      {"INVITE", {false, false, true, true}, true},
      {"BYE", {false, true, false, true}, false},
  };
  for (const auto& c : cases) {
    sip_packet answer;
    EXPECT_EQ(leg_refusal(c.flags, request_with({}, c.method), creds, answer),
              c.tested)
        << c.method;
  }
}

std::vector<sip_packet> sent_packets;
void capture(sip_packet& p) { sent_packets.push_back(p); }

TEST_F(ServerDigest, RefusalsGoOutThroughTheTransport) {
  auto saved = dispatch_hooks.send_packet;
  dispatch_hooks.send_packet = capture;
  sent_packets.clear();
  // A trunk's realm is the host of the Request-URI, whatever it holds.
  creds.realm = "ignored";
  sip_packet req = request_with({});
  EXPECT_TRUE(challenge_with_credentials(creds, req));
  ASSERT_EQ(sent_packets.size(), 1u);
  EXPECT_EQ(s(sent_packets[0].get_header("WWW-Authenticate"))
                .rfind("Digest realm=\"example.com\",", 0),
            0u);
  str nonce = nonce_of(sent_packets[0]);
  creds.realm = "example.com";
  EXPECT_FALSE(challenge_request(request_with({answer_for(nonce, "secret")}),
                                 creds.nonces, creds.realm, creds.username,
                                 creds.password));
  EXPECT_TRUE(refuse_untrusted_source(req, "192.168.0.0/16"));
  EXPECT_FALSE(must_challenge({}, creds, request_with({}, "ACK")));
  EXPECT_TRUE(challenge_registration(creds, req));
  ASSERT_EQ(sent_packets.size(), 3u);
  EXPECT_EQ(sent_packets[1].code, 403);
  EXPECT_EQ(sent_packets[2].code, 401);
  dispatch_hooks.send_packet = saved;
}

class ClientDigest : public ::testing::Test {};

// Reads the parameters of an answer and checks its response.
void expect_answer_proves(const str& answer, const char* method,
                          const char* uri, const char* password) {
  str p = answer.words_from(1, str::lws);
  str expected = http_digest_response(
      param_value(p, "nonce", ','), param_value(p, "username", ','),
      param_value(p, "realm", ','), password, method, uri,
      param_value(p, "qop", ','), param_value(p, "nc", ','),
      param_value(p, "cnonce", ','));
  EXPECT_EQ(s(param_value(p, "response", ',')), s(expected)) << s(answer);
}

TEST_F(ClientDigest, AChallengeWithoutQopKeepsNoState) {
  digest_answer keep;
  str a = answer_challenge_header(
      "Proxy-Authorization",
      {"Digest realm=\"carrier\", nonce=\"abc\", algorithm=MD5"}, "pbx.local",
      "INVITE", "sip:200@carrier", "user", "pw", &keep);
  EXPECT_EQ(s(a), s(digest_answer_text("carrier", "abc", "user", "pw", "INVITE",
                                       "sip:200@carrier", "", "", "", "")));
  EXPECT_TRUE(keep.qop.empty());
  EXPECT_EQ(s(a).find("nc="), std::string::npos);
}

TEST_F(ClientDigest, QopAuthIsChosenKeptAndCountedOn) {
  digest_answer keep;
  str a = answer_challenge_header(
      "Authorization",
      {"Basic realm=\"x\"",
       "digest nonce=\"n1\",qop=\"auth-int, auth\",opaque=\"op\""},
      "pbx.local", "REGISTER", "sip:carrier", "user", "pw", &keep);
  std::string t = s(a);
  EXPECT_TRUE(std::regex_match(
      t,
      std::regex("Digest realm=\"pbx\\.local\",nonce=\"n1\",response=\"[0-9a-"
                 "f]{32}\",username=\"user\",uri=\"sip:carrier\",qop=auth,"
                 "nc=00000001,cnonce=\"[0-9a-f]{8}\",opaque=\"op\","
                 "algorithm=MD5")))
      << t;
  expect_answer_proves(a, "REGISTER", "sip:carrier", "pw");
  EXPECT_EQ(s(keep.qop), "auth");
  EXPECT_EQ(keep.count, 1);
  EXPECT_EQ(s(keep.header), "Authorization");
  EXPECT_EQ(s(keep.realm), "pbx.local");
  str next = digest_authorization(keep, "REGISTER", "sip:carrier");
  EXPECT_EQ(s(param_value(next.words_from(1, str::lws), "nc", ',')),
            "00000002");
  expect_answer_proves(next, "REGISTER", "sip:carrier", "pw");
  digest_answer none;
  EXPECT_TRUE(digest_authorization(none, "BYE", "sip:x").empty());
}

TEST_F(ClientDigest, OnlyDigestChallengesAreAnswered) {
  EXPECT_TRUE(answer_challenge_header("Authorization", {"Basic realm=\"x\""},
                                      "r", "INVITE", "sip:x", "u", "p", nullptr)
                  .empty());
  sip_packet req = request_with({"Digest old"}, "INVITE");
  EXPECT_FALSE(
      add_challenge_answer(req, {"Basic realm=\"x\""}, {}, "u", "p", 3));
  // Both kinds: only WWW-Authenticate is answered; the old header stays.
  EXPECT_TRUE(add_challenge_answer(req, {"Digest nonce=\"w\""},
                                   {"Digest nonce=\"p\""}, "u", "p", -1));
  auto values = req.get_header_values("Authorization", "", false);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(s(values[0]), "Digest old");
  EXPECT_EQ(s(param_value(values[1].words_from(1, str::lws), "realm", ',')),
            "example.com");  // the From host stands in for a missing realm
  EXPECT_FALSE(req.has_header("Proxy-Authorization"));
  sip_packet proxied = request_with({}, "INVITE");
  EXPECT_TRUE(
      add_challenge_answer(proxied, {}, {"Digest nonce=\"p\""}, "u", "p", -1));
  expect_answer_proves(proxied.get_header("Proxy-Authorization"), "INVITE",
                       "sip:example.com", "p");
}

}  // namespace
