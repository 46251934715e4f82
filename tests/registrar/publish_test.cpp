// PUBLISH state: the entity-tag cycle, the application's password answer,
// the digest test of every PUBLISH of a protected publication, expiry, and
// what the application is told.
#include "registrar/publish.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/text.h"
#include "bus/queues.h"
#include "foundation/hash.h"
#include "foundation/ip_address.h"
#include "foundation/run_locks.h"
#include "foundation/xml.h"
#include "sip/params.h"
#include "transport/dispatch_hooks.h"

namespace {

// Copies of the packets the code under test hands to dispatch_hooks.send_packet. send() empties it
// first, so sent[0] is the answer to the latest request. A test that calls soap_send_password
// directly relies on the list being empty at that point, or clears it itself.
std::vector<sip_packet> sent;
void capture(sip_packet& p) { sent.push_back(p); }

// One posted message as plain strings. A child element that is absent leaves its field empty. What
// index holds depends on the message: user@domain in qmx:RequestPassword, the entity tag in
// qmx:PublishPresence.
struct app_message {
  std::string name, index, user, domain, type, body;
};

// The messages the core posted to the application, taken off ctrl_queue.
std::vector<app_message> to_application() {
  std::vector<app_message> out;
  // Each queue entry is one XML text: the root, its children, and the messages inside each child.
  // xml_pop_element takes one element off the front of the string it is given, so both inner loops
  // end once that string is used up.
  for (const str& text : ctrl_queue) {
    xml_element root(text, true);
    str children = root.raw_content();
    while (!children.empty()) {
      xml_element body(xml_pop_element(children), false);
      str messages = body.raw_content();
      while (!messages.empty()) {
        xml_element m(xml_pop_element(messages), false);
        if (m.name().empty()) continue;
        app_message a;
        a.name = s(m.name());
        str index, user, domain, type, content;
        m.child_content(str("Index"), index, str("User"), user, str("Domain"),
                        domain, str("Type"), type, str("env:Body"), content);
        a.index = s(index);
        a.user = s(user);
        a.domain = s(domain);
        a.type = s(type);
        a.body = s(content);
        out.push_back(a);
      }
    }
  }
  // Emptying the queue makes each call return only what was posted since the last one. Tests
  // therefore also call it just to discard messages of their preparation.
  ctrl_queue.clear();
  return out;
}

// The parts of a PUBLISH that the tests vary. An empty event, if_match, expires or authorization
// leaves that header out altogether, and an empty body leaves out Content-Type.
struct publish_request {
  std::string to = "201";
  std::string event = "presence";
  std::string if_match;
  std::string expires;
  std::string body;
  std::string authorization;
  int cseq = 1;
};

// Builds the packet by parsing real text, so header parsing is exercised too. The branch ends in
// the CSeq number, so raising cseq also gives the request a new Via branch, while Call-ID and tags
// stay the same. From is 201 even when r.to names another user.
sip_packet make(const publish_request& r) {
  std::string text = "PUBLISH sip:" + r.to +
                     "@pbx.example SIP/2.0\r\n"
                     "Via: SIP/2.0/UDP 10.0.0.5:5060;branch=z9hG4bK" +
                     std::to_string(r.cseq) +
                     "\r\n"
                     "From: <sip:201@pbx.example>;tag=f1\r\n"
                     "To: <sip:" +
                     r.to +
                     "@pbx.example>;tag=t1\r\n"
                     "Call-ID: pub-1\r\n"
                     "CSeq: " +
                     std::to_string(r.cseq) + " PUBLISH\r\n";
  if (!r.event.empty()) text += "Event: " + r.event + "\r\n";
  if (!r.if_match.empty()) text += "SIP-If-Match: " + r.if_match + "\r\n";
  if (!r.expires.empty()) text += "Expires: " + r.expires + "\r\n";
  if (!r.authorization.empty())
    text += "Authorization: " + r.authorization + "\r\n";
  if (!r.body.empty()) text += "Content-Type: application/pidf+xml\r\n";
  text +=
      "Content-Length: " + std::to_string(r.body.size()) + "\r\n\r\n" + r.body;
  sip_packet p;
  EXPECT_EQ(p.parse(str(text.c_str())), sip_parse_ok) << text;
  // The text says nothing about how the packet arrived, so source, transport and local socket are
  // set by hand, alike for every request.
  p.source.address = ip_from_text("10.0.0.5");
  p.source.port = 5060;
  p.transport = 1;
  p.local_socket = "udp:10.0.0.1:5060";
  return p;
}

// Builds the Authorization value for a 401. The first word of WWW-Authenticate is the scheme, so
// the parameters are read from the second word on. The same uri goes into the hash and into the
// header, as the response covers it. User and realm are fixed, so this fits only account 201 of
// pbx.example.
std::string answer_to(const sip_packet& challenge, const publish_request& r,
                      const char* password) {
  str nonce = param_value(
      challenge.get_header("WWW-Authenticate").words_from(1, str::lws), "nonce",
      ',');
  std::string uri = "sip:" + r.to + "@pbx.example";
  str response = http_digest_response(nonce, "201", "pbx.example", password,
                                      "PUBLISH", str(uri.c_str()), "", "", "");
  return "Digest username=\"201\",realm=\"pbx.example\",nonce=\"" + s(nonce) +
         "\",uri=\"" + uri + "\",response=\"" + s(response) +
         "\",algorithm=MD5";
}

class Publish : public ::testing::Test {
 protected:
  // publishers, ctrl_queue and the digest lockouts are global and would carry over from test to
  // test. The hooks are saved before send_packet is replaced, so that TearDown can put back the
  // whole table.
  void SetUp() override {
    publishers.clear();
    ctrl_queue.clear();
    sent.clear();
    saved = dispatch_hooks;
    dispatch_hooks.send_packet = capture;
    digest_lockouts_clear();
    // Held until TearDown, because the tests call the handlers directly from their own thread. The
    // publications are cleared there before it is released.
    srv_run_mutex.lock();
  }
  void TearDown() override {
    publishers.clear();
    srv_run_mutex.unlock();
    dispatch_hooks = saved;
    ctrl_queue_timeout.clear();
    ctrl_queue.clear();
    digest_lockouts_clear();
  }
  // Sends the request; the code of the one answer (0 when none).
  int send(const publish_request& r) {
    sent.clear();
    sip_packet p = make(r);
    handle_publish(p);
    // More than one packet gives -1, which matches no expected code, so a doubled answer fails the
    // test. 0 is the normal result while a PUBLISH waits for the application's password.
    return sent.size() == 1 ? sent[0].code : sent.empty() ? 0 : -1;
  }
  // Sends it, answers the 401 with the password and returns the final code.
  int send_authorized(publish_request r, const char* password = "secret") {
    // r is taken by value: the credentials and the raised cseq stay out of the caller's request,
    // which can be sent again as a bare one. Any first code other than 401 is returned as it is.
    int code = send(r);
    if (code != 401) return code;
    // Must come before the second send(), which clears sent and with it the challenge.
    r.authorization = answer_to(sent[0], r, password);
    r.cseq += 1;
    return send(r);
  }
  // A publication of 201 with a password, accepted; its entity tag.
  std::string published(const std::string& body = "<a/>") {
    // Goes through the whole cycle: the PUBLISH waits (0), the password arrives and brings a 401,
    // the repeated request gets 200. It needs 201 to have no publication yet, or the first send
    // would not return 0. The PublishPresence message of the accepted body is left in the queue,
    // so callers that check messages drain it first.
    publish_request r;
    r.body = body;
    r.expires = "60";
    EXPECT_EQ(send(r), 0);
    to_application();
    soap_send_password(
        str("<Index>201@pbx.example</Index><Username>201</Username>"
            "<Password>secret</Password>"));
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].code, 401);
    r.authorization = answer_to(sent[0], r, "secret");
    r.cseq = 2;
    EXPECT_EQ(send(r), 200);
    return s(sent[0].get_header("SIP-ETag"));
  }
  dispatch_hook_table saved;
};

TEST_F(Publish, FirstPublishWaitsForThePasswordThenIsChallenged) {
  publish_request r;
  r.body = "<presence a=\"&amp;\"/>";
  r.expires = "60";
  EXPECT_EQ(send(r), 0);
  std::vector<app_message> asked = to_application();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].name, "qmx:RequestPassword");
  EXPECT_EQ(asked[0].index, "201@pbx.example");
  EXPECT_EQ(asked[0].user, "201");
  EXPECT_EQ(asked[0].domain, "pbx.example");
  // A second PUBLISH before the answer: 404.
  r.cseq = 2;
  EXPECT_EQ(send(r), 404);

  // Removes the 404, so that the size check below counts only what the password brings about: the
  // challenge to the first, still waiting PUBLISH.
  sent.clear();
  soap_send_password(
      str("<Index>201@pbx.example</Index>"
          "<Username>201</Username><Password>secret</Password>"));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, 401);
  EXPECT_NE(s(sent[0].get_header("WWW-Authenticate")).find("pbx.example"),
            std::string::npos);
  // The document is withheld from the application until the digest has passed; the password alone
  // does not release it.
  EXPECT_TRUE(to_application().empty());
  r.authorization = answer_to(sent[0], r, "secret");
  r.cseq = 3;
  ASSERT_EQ(send(r), 200);
  std::string etag = s(sent[0].get_header("SIP-ETag"));
  ASSERT_EQ(etag.size(), 6u);
  for (char c : etag) EXPECT_TRUE(isdigit(c) || (c >= 'a' && c <= 'z'));
  int expires = sent[0].expires.to_int();
  // One second of tolerance, as the granted time may already have run down a little from the 60
  // asked for.
  EXPECT_GE(expires, 59);
  EXPECT_LE(expires, 60);
  std::vector<app_message> told = to_application();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].name, "qmx:PublishPresence");
  EXPECT_EQ(told[0].index, etag);
  EXPECT_EQ(told[0].type, "application/pidf+xml");
  // The escaped ampersand must come back exactly as it was sent, neither decoded nor escaped a
  // second time.
  EXPECT_EQ(told[0].body, "<presence a=\"&amp;\"/>");
}

// Answers to a PUBLISH of a live publication, one row per request.
TEST_F(Publish, AnswersOfALivePublication) {
  std::string etag = published();
  to_application();
  // The rows run in order against the same publication, so each refusal must also leave it usable
  // for the next row. The tag stays the same through refresh and modification.
  struct row {
    const char* what;
    publish_request r;
    int code;
    bool told;  // PublishPresence posted
  };
  auto req = [&](const char* event, const std::string& if_match,
                 const char* body, const char* expires) {
    publish_request r;
    r.event = event;
    r.if_match = if_match;
    r.body = body;
    r.expires = expires;
    // send_authorized uses 10 for the bare request and 11 for the one with credentials, both above
    // the 1 and 2 spent by published().
    r.cseq = 10;
    return r;
  };
  std::vector<row> rows = {
      {"refresh: no body, matching etag", req("presence", etag, "", "60"), 200,
       false},
      {"modify: new body", req("presence", etag, "<b/>", ""), 200, true},
      {"Event with a parameter and capitals",
       req("Presence;id=7", etag, "", ""), 200, false},
      {"stale etag", req("presence", "zzzzzz", "<c/>", ""), 412, false},
      {"other package", req("dialog", etag, "<c/>", ""), 489, false},
      {"no Event", req("", etag, "<c/>", ""), 489, false},
      {"no body and no etag", req("presence", "", "", ""), 400, false},
  };
  for (const row& w : rows) {
    EXPECT_EQ(send_authorized(w.r), w.code) << w.what;
    if (w.code == 200) EXPECT_EQ(s(sent[0].get_header("SIP-ETag")), etag);
    if (w.code == 489)
      EXPECT_EQ(s(sent[0].get_header("Allow-Events")), "presence") << w.what;
    // Checked for refused rows too: their body must not reach the application. Since the call
    // drains the queue, each count belongs to its own row.
    EXPECT_EQ(to_application().size(), w.told ? 1u : 0u) << w.what;
  }
  // Without credentials every PUBLISH is challenged.
  EXPECT_EQ(send(req("presence", etag, "<d/>", "")), 401);
  EXPECT_EQ(to_application().size(), 0u);
}

// The order of the rows matters. "abc" is unreadable and leaves the 60 seconds that published()
// asked for. The two large values are cut to 3600, the second being too big for 32 bits. The empty
// row sends no Expires and gets the 120 of the row before it.
TEST_F(Publish, ExpiresRules) {
  std::string etag = published();
  struct row {
    const char* expires;
    int low, high;
  } rows[] = {{"abc", 59, 60},
              {"999999", 3600, 3600},
              {"99999999999", 3600, 3600},
              {"120", 119, 120},
              {"", 119, 120}};
  for (const row& w : rows) {
    publish_request r;
    r.if_match = etag;
    r.expires = w.expires;
    ASSERT_EQ(send_authorized(r), 200) << w.expires;
    int granted = sent[0].expires.to_int();
    EXPECT_GE(granted, w.low) << w.expires;
    EXPECT_LE(granted, w.high) << w.expires;
  }
}

TEST_F(Publish, RemovalAndExpiry) {
  std::string etag = published();
  to_application();
  // Remove: no body, Expires 0: 200 with 0, then the expiry's end.
  publish_request r;
  r.if_match = etag;
  r.expires = "0";
  ASSERT_EQ(send_authorized(r), 200);
  EXPECT_EQ(s(sent[0].expires), "0");
  // The 200 alone tells the application nothing; the end is posted by publication_timeout, called
  // below in place of the queued job.
  EXPECT_TRUE(to_application().empty());
  // A PUBLISH that comes before the expiry job has run finds it ended.
  EXPECT_EQ(send(r), 412);
  publication_timeout(str("201@pbx.example"));
  std::vector<app_message> told = to_application();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].index, etag);
  EXPECT_EQ(told[0].body, "");
  EXPECT_EQ(told[0].type, "");
  EXPECT_TRUE(publishers.empty());
  // Same code as before the job ran, now with no entry left. Both times r carries no credentials,
  // so an ended publication is answered with 412 and not with a challenge.
  EXPECT_EQ(send(r), 412);

  // A body with Expires 0: the body, then the end; the etag is gone.
  etag = published("<x/>");
  to_application();
  publish_request b;
  b.if_match = etag;
  b.body = "<y/>";
  b.expires = "0";
  ASSERT_EQ(send_authorized(b), 200);
  EXPECT_EQ(s(sent[0].expires), "0");
  publication_timeout(str("201@pbx.example"));
  told = to_application();
  // Two messages in this order: the accepted body, then the empty one that marks the end.
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0].body, "<y/>");
  EXPECT_EQ(told[1].body, "");
  // A new publication gets a new tag.
  EXPECT_NE(published(), etag);
  // A job for a key that is gone does nothing.
  to_application();
  // Takes the entry away while its key is still known to the test, as when a job outlives its
  // publication.
  publishers.clear();
  publication_timeout(str("201@pbx.example"));
  EXPECT_TRUE(to_application().empty());
}

TEST_F(Publish, ApplicationAnswers) {
  // Unknown account: the waiting PUBLISH gets 404 and the publication goes.
  publish_request r;
  r.to = "299";
  r.body = "<a/>";
  EXPECT_EQ(send(r), 0);
  // An answer without Username means the account does not exist.
  soap_send_password(str("<Index>299@pbx.example</Index>"));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, 404);
  EXPECT_TRUE(publishers.empty());

  // No password: 200 at once and the document counts.
  to_application();
  r.to = "202";
  sent.clear();
  EXPECT_EQ(send(r), 0);
  to_application();
  // Username without Password means an account that needs no digest, so the waiting PUBLISH is
  // accepted without a challenge and its body is passed on.
  soap_send_password(
      str("<Index>202@pbx.example</Index>"
          "<Username>202</Username>"));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, 200);
  std::vector<app_message> told = to_application();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].body, "<a/>");
  EXPECT_EQ(told[0].user, "202");

  // A SendPassword for a key without publication, and a repeated one.
  sent.clear();
  soap_send_password(str("<Index>nobody@x</Index><Username>u</Username>"));
  soap_send_password(
      str("<Index>202@pbx.example</Index>"
          "<Username>202</Username>"));
  // The first answer finds no entry and the second finds no PUBLISH waiting any more, so neither
  // sends a packet. The one publication counted below is that of 202: nothing was added for the
  // unknown key.
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(publishers.size(), 1u);
}

}  // namespace
