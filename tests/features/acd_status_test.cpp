// The queue's status: change detection, the request to the routing server,
// the instant messages, and the routing server's answers.
#include <gtest/gtest.h>

#include <algorithm>

#include "acd_fixture.h"
#include "callcontrol/voicemail_entries.h"

namespace {

struct posted_request {
  std::string tag, url, body, headers;
};
// The hook lambdas capture nothing, so what they record needs static storage. It outlives a test,
// which is why SetUp clears it.
std::vector<posted_request>& posts() {
  static std::vector<posted_request> p;
  return p;
}
std::vector<std::map<std::string, std::string>>& expansions() {
  static std::vector<std::map<std::string, std::string>> e;
  return e;
}

// Replaces the outward calls of the queue code with recorders. The member initializer copies the
// voicemail table before SetUp changes it, and TearDown puts that copy back, so a test may swap
// the hook again without affecting later tests.
struct queue_status : acd_fixture {
  voicemail_entries saved_voicemail = voicemail_calls;
  void TearDown() override {
    voicemail_calls = saved_voicemail;
    acd_fixture::TearDown();
  }
  void SetUp() override {
    acd_fixture::SetUp();
    posts().clear();
    expansions().clear();
    acd_hooks.welcome_body = [](const str& q,
                                const std::vector<acd_queue_call>& c) {
      return str::format("%s %d", &q, int(c.size()));
    };
    // The completion is dropped, so a posted request never gets an answer here. The route_reply
    // tests pass their answers straight to acd_route_reply.
    acd_hooks.http_post = [](const str& tag, const str& url, const str& body,
                             const str& headers, acd_http_completion) {
      posts().push_back({s(tag), s(url), s(body), s(headers)});
    };
    acd_hooks.web_file = [](const str& name) { return name; };
    // Records the variables of each expansion and returns the text unchanged. As web_file returns
    // the file name as the text, the message has content and is sent.
    voicemail_calls.expand_email_template =
        [](const str& text, std::map<str, str>& v, const str&) {
          std::map<std::string, std::string> m;
          for (const auto& [k, x] : v) m[s(k)] = s(x);
          expansions().push_back(m);
          return text;
        };
  }
  // Counts what the recorder holds since its last clear and does not drain the bus itself, so
  // tests drain first. The count adds up over a test: 1 after the first report, 2 after the
  // second.
  int messages() {
    int n = 0;
    for (const bus_command& m : bus.commands) n += m.name == "SendMessage";
    return n;
  }
};

// With neither a request address nor message receivers the status is not even stored:
// col_last_state keeps its old value.
TEST_F(queue_status, nothing_without_listeners) {
  config(col_last_state, "kept");
  start("c1");
  EXPECT_TRUE(posts().empty());
  EXPECT_EQ(messages(), 0);
  EXPECT_EQ(s(acds.get(group, col_last_state)), "kept");
}

TEST_F(queue_status, one_report_per_change_of_the_waiting_set) {
  config(col_soap_welcome, "http://127.0.0.1:8080/acd");
  // "nobody" matches no account and is skipped, so each report sends one message and not two.
  config(col_im, "205 nobody");
  config(col_algorithm, "list");
  // An earlier run's value is not trusted: the first caller is reported.
  config(col_last_state, "204");
  start("c1");
  ASSERT_EQ(posts().size(), 1u);
  // The tag is the queue's account number as text, the same form in which acd_route_reply takes
  // the queue.
  EXPECT_EQ(posts()[0].tag, std::to_string(queue));
  EXPECT_EQ(posts()[0].url, "http://127.0.0.1:8080/acd");
  EXPECT_EQ(posts()[0].headers,
            "SOAPAction: IvrInput\r\nContent-Type: text/xml\r\n");
  EXPECT_EQ(posts()[0].body, "sip:300@d1.example 1");
  ASSERT_EQ(expansions().size(), 1u);
  auto v = expansions()[0];
  EXPECT_EQ(v["queue_empty"], "false");
  EXPECT_EQ(v["size"], "1");
  EXPECT_EQ(v["short_text"], "204");
  EXPECT_EQ(v["user"], std::to_string(queue));
  EXPECT_EQ(v["name"], "300");
  // rfind with position 0 matches only at the start of the string, so the rest of the line, after
  // the trailing space, is left unchecked.
  EXPECT_EQ(v["long_text"].rfind("300 <sip:204@d1.example>;tag=1 ", 0), 0u)
      << v["long_text"];
  EXPECT_EQ(bus.drain().size(), 0u);
  EXPECT_EQ(messages(), 1);
  // Time passing alone reports nothing.
  acd_queue_update(queue);
  EXPECT_EQ(posts().size(), 1u);
  // Connected: reported as empty.
  call_event answer;
  answer.call_id = str(leg_of("c1", ext[1]).c_str());
  acd(str("c1")).on_connected(answer);
  ASSERT_EQ(posts().size(), 2u);
  EXPECT_EQ(expansions().back()["queue_empty"], "true");
  EXPECT_EQ(expansions().back()["size"], "0");
  EXPECT_EQ(expansions().back()["short_text"], "");
  EXPECT_EQ(expansions().back()["long_text"], "");
  bus.drain();
  EXPECT_EQ(messages(), 2);
}

TEST_F(queue_status, a_caller_sent_elsewhere_leaves_the_reported_queue) {
  config(col_soap_welcome, "http://127.0.0.1:8080/acd");
  config(col_key5, "205");
  // The agents are logged out before the call comes in, so c1 stays in the queue until key 5 sends
  // it to 205. Leaving that way must be reported just like an answer: the second request counts 0
  // calls.
  for (int i = 1; i <= 3; ++i) set_extension(ext[i], col_agent_login, "false");
  start("c1");
  ASSERT_EQ(posts().size(), 1u);
  acd(str("c1")).on_dtmf(str("5"));
  ASSERT_EQ(posts().size(), 2u);
  EXPECT_EQ(posts().back().body, "sip:300@d1.example 0");
}

// Two receivers share one expansion and still get a message each. Without a request address
// nothing is posted, so the two ways of reporting do not depend on each other.
TEST_F(queue_status, one_expansion_per_language) {
  config(col_im, "204 205");
  start("c1");
  EXPECT_EQ(expansions().size(), 1u);
  bus.drain();
  EXPECT_EQ(messages(), 2);
  EXPECT_TRUE(posts().empty());
}

TEST_F(queue_status, an_empty_text_is_not_sent) {
  config(col_im, "205");
  voicemail_calls.expand_email_template = [](const str&, std::map<str, str>&,
                                             const str&) { return str(); };
  start("c1");
  bus.drain();
  EXPECT_EQ(messages(), 0);
}

// Adds a second queue, so that an answer for one queue can name a call that waits in the other.
struct route_reply : queue_status {
  int q2 = 0;
  void SetUp() override {
    queue_status::SetUp();
    config(col_wait_dest, "");
    for (int i = 1; i <= 3; ++i)
      set_extension(ext[i], col_agent_login, "false");
    int g2 = acds.new_row(false);
    acds.set(g2, col_agents, str("201"), true, false);
    q2 = add_account(d1, t_acds, "301", g2);
  }
  // Writes the waiting state straight into the call row instead of using start(), so no status
  // report is involved.
  int waiting(const char* id, int q) {
    int r = caller(id);
    calls.set(r, col_ivr_user, str(q, 1), false, false);
    calls.set(r, col_ivr_state, str("waiting"), false, false);
    return r;
  }
  static std::string envelope(const std::string& body) {
    return "<?xml version=\"1.0\"?><soap:Envelope "
           "xmlns:soap=\"x\"><soap:Body>" +
           body + "</soap:Body></soap:Envelope>";
  }
  static std::string route(const char* id, const char* dest) {
    return std::string("<ACDRoute><CallID>") + id + "</CallID><Destination>" +
           dest + "</Destination></ACDRoute>";
  }
};

TEST_F(route_reply, answers) {
  // Names of the envelope, body and inner elements match in any case, and "Call-ID" works like
  // "CallID", but "ACDRoute" must be written exactly so. Unknown calls, an empty destination, text
  // that is not XML, attendant calls and calls of another queue move nothing. Any 2xx status is
  // accepted, as 204 shows; 0 and 500 are refused even with a good body.
  const struct {
    int status;
    std::string body;
    std::vector<std::string> moved;  // Call-IDs redirected
  } cases[] = {
      {200, envelope(route("a", "205") + route("b", "205")), {"a", "b"}},
      {200,
       "<ENVELOPE><body><ACDRoute><callid>a</callid><DESTINATION>205"
       "</DESTINATION></ACDRoute></body></ENVELOPE>",
       {"a"}},
      {200,
       envelope("<acdroute><CallID>a</CallID><Destination>205</Destination>"
                "</acdroute>"),
       {}},
      {200,
       envelope("<ACDRoute><Call-ID>b</Call-ID><Destination>205</Destination>"
                "</ACDRoute>"),
       {"b"}},
      {200, envelope(route("unknown", "205")), {}},
      {200, envelope(route("a", "")), {}},
      {200, "not xml at all", {}},
      {200, envelope(route("att", "205")), {}},
      {200, envelope(route("other", "205")), {}},
      {204, envelope(route("a", "205")), {"a"}},
      {0, envelope(route("a", "205")), {}},
      {500, envelope(route("a", "205")), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // A redirected call is changed or gone afterwards, so each case builds its four calls anew.
    // Records and log are emptied too, or results of the case before would count again.
    calls.clear();
    acd_records().clear();
    waiting("a", queue);
    waiting("b", queue);
    waiting("other", q2);
    int att = waiting("att", queue);
    calls.set(att, col_type, c_type_attendant, false, false);
    fresh_log();
    acd_route_reply(str(queue, 1), str("127.0.0.1:80"), str("/"), c.status,
                    str(c.body.c_str()), str("text/xml"));
    std::vector<std::string> moved;
    // Each redirected call leaves one record with the reason "soap". Only their number is compared
    // here; the loop below checks which calls moved.
    for (const acd_record& r : acd_records()) {
      EXPECT_EQ(r.cs, "soap");
      moved.push_back(r.from);
    }
    EXPECT_EQ(moved.size(), c.moved.size());
    for (const char* id : {"a", "b", "other", "att"}) {
      int r = calls.find(col_id, str(id));
      bool was_moved =
          std::find(c.moved.begin(), c.moved.end(), id) != c.moved.end();
      // A call counts as moved when its row is gone or no longer has the type it was given above,
      // "attendant" for att and "acd" for the others.
      EXPECT_EQ(
          r == 0 || calls.get(r, col_type) !=
                        str(id == std::string("att") ? "attendant" : "acd"),
          was_moved)
          << id;
    }
    if (c.status < 200 || c.status > 299)
      EXPECT_TRUE(
          logged_at("ACD: Received http code " + std::to_string(c.status), 3));
  }
}

TEST_F(route_reply, the_bus_route_reaches_any_queue_call) {
  waiting("other", q2);
  // The bus passes the bare elements without an envelope, and 0 takes the place of a queue. The
  // call in q2 is reached, although an HTTP answer for the first queue could not move it.
  acd_route_response(str("<CallID>other</CallID><Destination>205"
                         "</Destination>"),
                     0);
  ASSERT_EQ(acd_records().size(), 1u);
  EXPECT_EQ(acd_records()[0].cs, "soap");
}

}  // namespace
