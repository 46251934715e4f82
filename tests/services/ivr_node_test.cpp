// The IVR node at the bus: answer and announcement, key matching, actions,
// the question to the decision server and its reply.
#include "services/ivr_node.h"

#include "../callcontrol/leg_fixture.h"
#include "callcontrol/calls.h"
#include "callcontrol/dial_plan.h"
#include "callcontrol/extension_settings.h"
#include "config/schema.h"
#include "features/entries.h"
#include "records/http_client.h"
#include "services/entries.h"

namespace {

// One call, known by key, is put at one IVR node account and then fed with events. set_node
// changes settings before the call comes, arrive lays out the row and starts the node, and keys,
// on_media_end, on_timeout or ivr_node_http_reply move it on. What happened is read from the
// drained bus commands, the call row and the log.
struct ivr_node_test : leg_fixture {
  int node = 0;
  int config = 0;
  // Set by arrive. After calls.clear() it refers to nothing until the next arrive, so tests with
  // several cases use the two as a pair.
  int row = 0;
  // The same key is the id of the call row, the argument of the node objects and the CallID that a
  // server reply has to repeat.
  const char* key = "c1@h#t1";
  void SetUp() override {
    leg_fixture::SetUp();
    fill_service_entries();
    fill_feature_entries();
    config = ivrnodes.new_row(false);
    node = add_account(d1, t_ivrnodes, "600", config);
    // The first name plays at the start; the second waits in col_ivr_files until the first has
    // ended.
    set_node(col_wavfile, "a.wav b.wav");
    set_node(col_timeout, "5");
    web_requests.clear();
    web_responses.clear();
  }
  void set_node(const str& column, const char* value) {
    ivrnodes.set(config, column, str(value), false, false);
  }
  // The call as call control hands it to the node.
  void arrive(int caller = 0) {
    // The second argument is the leg this one refers to, empty here. A caller of 0 means that no
    // extension is calling, on which the tests of rights and of outside lines depend.
    row = leg(key, "", caller, d1);
    calls.set(row, col_type, c_type_ivrnode, false, false);
    // The node object is given nothing but the call key, so the row has to say which account's
    // settings apply.
    calls.set(row, col_ivr_user, str(node, 1), false, false);
    // Quotes, an ampersand and angle brackets are all in this header, so the body of the server
    // request shows whether they are escaped.
    calls.set(row, col_from, str("\"A&B\" <sip:201@d1.example>;tag=1"), false,
              false);
    calls.set(row, col_to, str("<sip:600@d1.example>"), false, false);
    calls.set(row, col_source, str("udp:127.0.0.1:5070"), false, false);
    bus.clear();
    forget_log();
    ivr_node(str(key)).start();
  }
  // Sends one event per character, so "202#" makes four on_dtmf calls, and returns the commands of
  // all of them together. Commands still waiting from before are thrown away first. Keys after a
  // match are sent too, even if the call has left the node by then.
  std::vector<bus_command> keys(const char* digits) {
    bus.drain();
    for (const char* p = digits; *p; ++p)
      ivr_node(str(key)).on_dtmf(str(*p, 1));
    return bus.drain();
  }
  // Gives the first command of that name, or null if there is none, so tests check the pointer
  // before they read a child. It points into sent and is no copy.
  static const bus_command* find(const std::vector<bus_command>& sent,
                                 const char* name) {
    for (const auto& c : sent)
      if (c.name == name) return &c;
    return nullptr;
  }
  // Finds part anywhere in a log text. The loop has no early return, so the unlock is reached
  // after a hit as well.
  static bool log_holds(const std::string& part) {
    bool found = false;
    log_mutex.lock();
    for (const log_entry& e : log_entries)
      found |= t(e.text).find(part) != std::string::npos;
    log_mutex.unlock();
    return found;
  }
  // The decision server of the reply tests, as a completion names it.
  const str server_address = str("127.0.0.1:9");
  // With server_address this is the URL of ask_at_the_server cut in two. Both must agree with the
  // node's col_soap_uri, since a reply from a server other than the node's is ignored.
  const str server_path = str("/ivr");
  void ask_at_the_server() { set_node(col_soap_uri, "http://127.0.0.1:9/ivr"); }
  // Name and code must be in the same command. The CallID is not looked at, so with two calls in
  // play a test has to check separately which one ended.
  bool ended_with_487(const std::vector<bus_command>& sent) {
    for (const auto& c : sent)
      if (c.name == "SetDialogState" && c.child("StateCode") == "487")
        return true;
    return false;
  }
};

TEST_F(ivr_node_test, start_answers_with_the_announcement_and_arms_the_timer) {
  arrive();
  std::vector<bus_command> sent = bus.drain();
  const bus_command* play = find(sent, "SetDialogState");
  ASSERT_NE(play, nullptr);
  EXPECT_NE(play->child("PlayFile").find("a.wav"), std::string::npos);
  EXPECT_EQ(play->child("PlayFile").find("b.wav"), std::string::npos);
  EXPECT_EQ(play->child("PlayLoop"), "false");
  EXPECT_EQ(play->child("PlayAlert"), "true");
  EXPECT_EQ(play->child("AnalyseDTMF"), "true");
  EXPECT_EQ(play->child("StateCode"), "200");
  const bus_command* timer = find(sent, "SetDialogTimeout");
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->child("Expires"), "5000");
  // Both arguments come back in on_timeout: the first tells the node's own timer from others, the
  // second is the pseudo-key to collect.
  EXPECT_EQ(timer->child("Arg1"), "ivrto");
  EXPECT_EQ(timer->child("Arg2"), "T");
  EXPECT_EQ(col(row, col_ivr_state), "announcement");
  EXPECT_EQ(col(row, col_ivr_files), "b.wav");
  EXPECT_EQ(col(row, col_state), "connected");
}

// col_match_from is tried on the caller's number when the call arrives. The From has user 201, so
// "!^201$!202!" gives 202 and the announcement is not played.
TEST_F(ivr_node_test, initial_match_routes_before_any_answer) {
  set_node(col_match_from, "!^201$!202!");
  arrive();
  std::vector<bus_command> sent = bus.drain();
  EXPECT_TRUE(logged("IVR Node: Go to 202 because of initial match"));
  // The handling of 202 may send a SetDialogState of its own, so just the pair of code 200 and
  // a.wav is ruled out.
  for (const auto& c : sent)
    EXPECT_FALSE(c.name == "SetDialogState" && c.child("StateCode") == "200" &&
                 c.child("PlayFile").find("a.wav") != std::string::npos);
  EXPECT_NE(col(row, col_type), "ivrnode");
}

TEST_F(ivr_node_test, keys_and_prompt_ends) {
  // A rule is a pattern and a result between exclamation marks. Key "1" fits "^1" at once and
  // gives A; "^12$" would need a second key.
  set_node(col_match, "!^1!A! !^12$!B! !T$!operator!");
  set_node(col_soap_uri, "http://127.0.0.1:9/ivr");
  arrive();
  // "*" keeps the prompt, a digit stops it.
  std::vector<bus_command> sent = keys("*");
  EXPECT_EQ(find(sent, "SetDialogState"), nullptr);
  EXPECT_NE(find(sent, "SetDialogTimeout"), nullptr);  // re-armed
  ivr_node(str(key)).on_dtmf(str("12"));
  EXPECT_TRUE(logged("Received unknown DTMF 12"));
  // col_ivr_var1 holds the keys collected so far. It is emptied because "1" after the earlier "*"
  // would make "*1", which "^1" does not match.
  calls.set(row, col_ivr_var1, str::null, false, false);
  sent = keys("1");
  const bus_command* stop = find(sent, "SetDialogState");
  ASSERT_NE(stop, nullptr);
  EXPECT_EQ(stop->child("PlayFile"), "");
  ASSERT_EQ(web_requests.size(), 1u);
  const web_request& r = web_requests.front();
  EXPECT_EQ(std::string(r.tag.data(), r.tag.length()), key);
  EXPECT_EQ(std::string(r.address.data(), r.address.length()), "127.0.0.1:9");
  EXPECT_EQ(std::string(r.headers.data(), r.headers.length()),
            "SOAPAction: IvrInput\r\nContent-Type: text/xml\r\n");
  std::string body(r.body.data(), r.body.length());
  EXPECT_NE(body.find("<qmx:IVRInput><CallID>c1@h#t1</CallID><Output>A</"
                      "Output><From>&quot;A&amp;B&quot; "
                      "&lt;sip:201@d1.example&gt;;tag=1</From><To>&lt;sip:600@"
                      "d1.example&gt;</To><IpAdr>udp:127.0.0.1:5070</IpAdr></"
                      "qmx:IVRInput>"),
            std::string::npos)
      << body;
}

TEST_F(ivr_node_test, announcement_end_collects_E_once_per_pass) {
  // The result "-" stands for an empty output, and without a server address an empty output ends
  // the call.
  set_node(col_match, "!E$!-!");
  arrive();
  // Without an old value here the pass would count as one that ended at once, and no E would be
  // collected, as the next test shows.
  calls.set(row, col_ivr_var2, str("1"), false, false);  // a pass long ago
  bus.drain();
  ivr_node(str(key)).on_media_end();  // b.wav plays
  std::vector<bus_command> sent = bus.drain();
  ASSERT_NE(find(sent, "SetDialogState"), nullptr);
  EXPECT_NE(find(sent, "SetDialogState")->child("PlayFile").find("b.wav"),
            std::string::npos);
  ivr_node(str(key)).on_media_end();  // the pass ends: "E", no server: bye
  EXPECT_TRUE(ended_with_487(bus.drain()));
}

// The rule is the one from the test above, but col_ivr_var2 is left alone, so the pass ends in the
// moment it began. The node then neither collects E, which would end the call with 487, nor starts
// the list again.
TEST_F(ivr_node_test, a_pass_that_ends_at_once_is_not_repeated) {
  set_node(col_wavfile, "missing.wav");
  set_node(col_match, "!E$!-!");
  arrive();
  bus.drain();
  ivr_node(str(key)).on_media_end();
  std::vector<bus_command> sent = bus.drain();
  EXPECT_FALSE(ended_with_487(sent));
  EXPECT_EQ(find(sent, "SetDialogState"), nullptr);
  EXPECT_EQ(col(row, col_ivr_var1), "");
}

TEST_F(ivr_node_test, unsafe_announcement_files_are_skipped) {
  // The first name climbs out of its directory with "..". It is logged and passed over, and the
  // next name plays in its place.
  set_node(col_wavfile, "../../etc/passwd b.wav");
  arrive();
  const bus_command* play = find(bus.drain(), "SetDialogState");
  ASSERT_NE(play, nullptr);
  EXPECT_NE(play->child("PlayFile").find("b.wav"), std::string::npos);
  EXPECT_TRUE(logged("IVR Node: Cannot play ../../etc/passwd"));
}

TEST_F(ivr_node_test, actions_need_the_callers_right) {
  int plan = dial_plan.new_row(false);
  dial_plan.set(plan, col_name, str("night"), false, false);
  dial_plan.set(plan, col_domain, str(d1, 1), false, false);
  // The "#" ends the number: "202" alone matches nothing yet, and with "#" the digits in brackets
  // become the output 202, the account to change.
  set_node(col_match, "!^([0-9]+)#$!\\1!");
  // Entries after "ACTION:" are parted by colons and run in turn. The first succeeds; a plan that
  // does not exist, a set without its parameter name and an unknown action each leave a log line,
  // and the list goes on.
  set_node(col_soap_uri,
           "ACTION:dialplan?plan=night:dialplan?plan=none:set?value=1:what");
  struct {
    int caller;
    const char* keyed;
    bool changed;
  } cases[] = {{0, "202#", false}, {0, "999#", false}};
  for (auto& c : cases) {
    users.set(ext[2], col_dial_plan, str::null, false, false);
    calls.clear();
    arrive(c.caller);
    keys(c.keyed);
    EXPECT_EQ(users.get(ext[2], col_dial_plan) == str(plan, 1), c.changed);
  }
  // arrive empties the log, so this line comes from the last case, keyed "999#".
  EXPECT_TRUE(logged("IVR Node: User 999 not found"));
  calls.clear();
  arrive(ext[2]);  // the caller's own extension
  keys("202#");
  EXPECT_EQ(t(users.get(ext[2], col_dial_plan)), std::to_string(plan));
  EXPECT_TRUE(logged("IVR Node: Set dial plan for u 202 to night"));
  EXPECT_TRUE(logged("IVR Node: Dial plan none not found"));
  EXPECT_TRUE(logged("IVR Node: Parameter not set"));
  EXPECT_TRUE(logged("IVR Node: Unknown action what"));
  EXPECT_EQ(col(row, col_type), "ivrnode");  // still at the node
}

TEST_F(ivr_node_test, an_administrator_may_change_any_account) {
  int plan = dial_plan.new_row(false);
  dial_plan.set(plan, col_name, str("night"), false, false);
  dial_plan.set(plan, col_domain, str(d1, 1), false, false);
  // The caller is 201 and the account to change is 203, so ownership gives no right and col_admin
  // alone decides.
  set_node(col_match, "!^([0-9]+)#$!\\1!");
  set_node(col_soap_uri, "ACTION:dialplan?plan=night");
  struct {
    bool admin;
    bool changed;
  } cases[] = {{false, false}, {true, true}};
  for (auto& c : cases) {
    set_extension_setting(ext[1], col_admin, c.admin ? str::t : str::f);
    users.set(ext[3], col_dial_plan, str::null, false, false);
    calls.clear();
    arrive(ext[1]);
    forget_log();
    keys("203#");
    EXPECT_EQ(users.get(ext[3], col_dial_plan) == str(plan, 1), c.changed)
        << c.admin;
    EXPECT_EQ(logged("IVR Node: Caller may not change user 203"), !c.changed);
  }
}

// cmc acts on the call; goto and bye hand it on, and what follows them of
// the same kind is skipped while dialplan and set still run.
TEST_F(ivr_node_test, call_actions_and_what_follows_a_hand_over) {
  int plan = dial_plan.new_row(false);
  dial_plan.set(plan, col_name, str("night"), false, false);
  dial_plan.set(plan, col_domain, str(d1, 1), false, false);
  set_node(col_match, "!^([0-9]+)#$!\\1!");
  // With goto first, the bye and the cmc after it are skipped: no 487, and code 9 is not set. With
  // bye first, the goto is skipped but dialplan still sets night. The code a/b is refused for its
  // slash, so the column stays empty. Action names are told apart by case, which makes GOTO
  // unknown.
  struct {
    const char* list;
    bool ended;       // 487 to the caller
    bool routed;      // left the node for another destination
    const char* cmc;  // the call's code afterwards
    bool plan_set;
    const char* log;
  } cases[] = {
      {"ACTION:cmc?value=77", false, false, "77", false, nullptr},
      {"ACTION:cmc?value=a/b", false, false, "", false,
       "CMC: Ignoring client matter code of call c1@h#t1 that is not 1 to 32 "
       "letters, digits, - or _"},
      {"ACTION:goto", false, false, "", false,
       "IVR Node: Destination missing for goto"},
      {"ACTION:goto?dest=203:bye:cmc?value=9", false, true, "", false, nullptr},
      {"ACTION:bye:goto?dest=203:dialplan?plan=night", true, false, "", true,
       nullptr},
      {"ACTION:GOTO?dest=203", false, false, "", false,
       "IVR Node: Unknown action GOTO"},
  };
  for (auto& c : cases) {
    set_node(col_soap_uri, c.list);
    users.set(ext[2], col_dial_plan, str::null, false, false);
    calls.clear();
    // Extension 202 calls and keys its own number, so the dialplan entry has the right to change
    // that account.
    arrive(ext[2]);
    std::vector<bus_command> sent = keys("202#");
    EXPECT_EQ(ended_with_487(sent), c.ended) << c.list;
    // routed on: no longer at the node (an unregistered 203 ends it with
    // 480 at once), without the 487 of a bye
    bool left = !calls.row_exists(row) || col(row, col_type) != "ivrnode";
    EXPECT_EQ(left && !ended_with_487(sent), c.routed) << c.list;
    if (!c.ended && !c.routed) EXPECT_FALSE(left) << c.list;
    if (calls.row_exists(row)) EXPECT_EQ(col(row, col_cmc), c.cmc) << c.list;
    EXPECT_EQ(users.get(ext[2], col_dial_plan) == str(plan, 1), c.plan_set)
        << c.list;
    if (c.log) EXPECT_TRUE(logged(c.log)) << c.log;
  }
}

TEST_F(ivr_node_test, decision_server_replies) {
  // Builds a reply with prefixes and a lower-case ivroutput, while the other reply test writes
  // IVROutput without a prefix; both have to be read. The id element is a parameter because CallID
  // and Call-ID are both accepted.
  auto reply = [](const std::string& id, const std::string& dest) {
    return "<soap:Envelope xmlns:soap=\"x\"><soap:Body><m:ivroutput><" + id +
           ">c1@h#t1</" + id + "><Destination>" + dest +
           "</Destination></m:ivroutput></soap:Body></soap:Envelope>";
  };
  // The 500 case carries a good body, which shows that the code decides before the content. The
  // html page holds no id, so its log line ends after "Unknown call ".
  struct {
    int status;
    std::string body;
    bool ended;
    const char* log;
  } cases[] = {
      {200, reply("CallID", "202"), false,
       "Received response code 200 with destination 202"},
      {200, reply("Call-ID", "202"), false,
       "Received response code 200 with destination 202"},
      {200, reply("CallID", ""), true, nullptr},
      {500, reply("CallID", "202"), true, "IVR Node: Received http code 500"},
      {0, "", true, "IVR Node: Received http code 0"},
      {200, "<html>no</html>", true, "IVR Node: Unknown call "},
  };
  ask_at_the_server();
  for (auto& c : cases) {
    calls.clear();
    arrive();
    bus.drain();
    forget_log();
    // The reply is taken although no key was typed: the row's type and the server address of its
    // node decide.
    ivr_node_http_reply(str(key), server_address, server_path, c.status,
                        str(c.body.c_str()), str::null);
    std::vector<bus_command> sent = bus.drain();
    EXPECT_EQ(ended_with_487(sent), c.ended) << c.body;
    if (!c.ended) EXPECT_NE(col(row, col_type), "ivrnode") << c.body;
    if (c.log) EXPECT_TRUE(logged(c.log)) << c.log;
  }
  // A reply for a call that has left the node changes nothing.
  calls.clear();
  arrive();
  calls.set(row, col_type, str("attendant"), false, false);
  bus.drain();
  ivr_node_http_reply(str(key), server_address, server_path, 200,
                      str(reply("CallID", "202").c_str()), str::null);
  EXPECT_FALSE(ended_with_487(bus.drain()));
  EXPECT_TRUE(logged("IVR Node: Call c1@h#t1 has left the node"));
}

TEST_F(ivr_node_test, start_ends_referencing_legs_and_arms_what_is_set) {
  struct {
    const char* wavfile;
    const char* timeout;
    bool plays;
    bool armed;
  } cases[] = {
      {"a.wav", "5", true, true},
      {"a.wav", "", true, false},
      {"", "5", false, true},
  };
  for (auto& c : cases) {
    set_node(col_wavfile, c.wavfile);
    set_node(col_timeout, c.timeout);
    calls.clear();
    // Laid out before arrive, because start is what deals with legs that refer to the call.
    int other = leg("o1@h#t2", key, ext[3], d1);
    arrive();
    std::vector<bus_command> sent = bus.drain();
    EXPECT_NE(find(sent, "ClearDialogTimeout"), nullptr) << c.wavfile;
    bool played = false;
    // The CallID is compared because ending the other leg may send a SetDialogState too.
    for (const auto& m : sent)
      played |= m.name == "SetDialogState" && m.child("CallID") == key;
    EXPECT_EQ(played, c.plays) << c.wavfile;
    EXPECT_EQ(find(sent, "SetDialogTimeout") != nullptr, c.armed) << c.timeout;
    EXPECT_FALSE(calls.row_exists(other) &&
                 calls.get(other, col_reference) == str(key))
        << "the referencing leg stays";
    EXPECT_EQ(col(row, col_state), "connected");
  }
}

// The pseudo-keys: "E" at the end of a pass, "T" from the input timer, in
// the order they came; the timer is armed again only after a real key.
TEST_F(ivr_node_test, pass_end_and_time_out_collect_E_then_T) {
  // "E" alone fits neither rule and stays collected; "T" after it makes "ET", which the first rule
  // sends to 202.
  set_node(col_match, "!^ET$!202! !^7$!202!");
  arrive();
  calls.set(row, col_ivr_var2, str("1"), false, false);  // a pass long ago
  bus.drain();
  ivr_node(str(key)).on_media_end();  // b.wav
  ivr_node(str(key)).on_media_end();  // the pass ends: "E"
  std::vector<bus_command> sent = bus.drain();
  EXPECT_EQ(col(row, col_ivr_var1), "E");
  EXPECT_EQ(find(sent, "SetDialogTimeout"), nullptr);
  ivr_node(str(key)).on_timeout(str("other"), str("T"));  // another timer
  EXPECT_EQ(col(row, col_ivr_var1), "E");
  ivr_node(str(key)).on_timeout(str("ivrto"), str("T"));
  EXPECT_NE(col(row, col_type), "ivrnode");  // "ET" routed to 202
  EXPECT_FALSE(ended_with_487(bus.drain()));
}

// Outputs acted on without a decision server: an empty one ends the call,
// a number is routed in the node's domain, an address with "@" as it is;
// with a server that is no URL the call stays at its announcement.
TEST_F(ivr_node_test, outputs_without_a_server) {
  // Traced for "202#": "2", "20" and "202" fit no rule, as "^9$" and "^0$" want exactly one key,
  // and at "#" the first rule gives 202. "9" gives the address and "0" an empty output.
  set_node(col_match, "!^([0-9]+)#$!\\1! !^9$!x@other.example! !^0$!-!");
  struct {
    const char* soap_uri;
    const char* keyed;
    bool ended;
    bool left;
    const char* log;
  } cases[] = {
      {"", "0", true, false, nullptr},
      {"", "202#", false, true, nullptr},
      {"", "9", false, true, "other.example"},
      {"ftp://x", "202#", false, false, "HTTP address is empty"},
  };
  for (auto& c : cases) {
    set_node(col_soap_uri, c.soap_uri);
    calls.clear();
    arrive();
    forget_log();
    std::vector<bus_command> sent = keys(c.keyed);
    EXPECT_EQ(ended_with_487(sent), c.ended) << c.keyed;
    bool left = !calls.row_exists(row) || col(row, col_type) != "ivrnode";
    EXPECT_EQ(left && !c.ended, c.left) << c.keyed;
    if (c.log) {
      EXPECT_TRUE(log_holds(c.log)) << c.log;
    }
    EXPECT_TRUE(web_requests.empty());
  }
  // A number is routed in the node's domain to that extension.
  set_node(col_soap_uri, "");
  calls.clear();
  arrive();
  forget_log();
  keys("202#");
  EXPECT_TRUE(logged("Attendant: Calling extension 202"));
}

// Replies that do not act on the asking call as it stands.
TEST_F(ivr_node_test, replies_for_other_or_ended_calls) {
  auto reply = [](const std::string& id, const std::string& dest) {
    return "<Envelope><Body><IVROutput><CallID>" + id +
           "</CallID><Destination>" + dest +
           "</Destination></IVROutput></Body></Envelope>";
  };
  ask_at_the_server();
  // A reply naming another existing call ends only the asking one.
  calls.clear();
  // This call is at the same node as the asking one, so the id in the reply is all that could make
  // the node act on it.
  int other = leg("o1@h#t2", "", 0, d1);
  calls.set(other, col_type, c_type_ivrnode, false, false);
  calls.set(other, col_ivr_user, str(node, 1), false, false);
  arrive();
  bus.drain();
  forget_log();
  ivr_node_http_reply(str(key), server_address, server_path, 200,
                      str(reply("o1@h#t2", "202").c_str()), str::null);
  EXPECT_TRUE(ended_with_487(bus.drain()));
  EXPECT_TRUE(logged("IVR Node: Unknown call o1@h#t2"));
  // ended_with_487 does not say which call ended; this shows that the named one is still at the
  // node.
  EXPECT_EQ(col(other, col_type), "ivrnode");
  // A missing Destination ends the call; one with "@" is routed.
  calls.clear();
  arrive();
  bus.drain();
  ivr_node_http_reply(
      str(key), server_address, server_path, 200,
      str("<Envelope><Body><IVROutput><CallID>c1@h#t1</CallID></IVROutput>"
          "</Body></Envelope>"),
      str::null);
  EXPECT_TRUE(ended_with_487(bus.drain()));
  calls.clear();
  arrive();
  bus.drain();
  ivr_node_http_reply(str(key), server_address, server_path, 200,
                      str(reply(key, "x@other.example").c_str()), str::null);
  EXPECT_FALSE(ended_with_487(bus.drain()));
  EXPECT_TRUE(!calls.row_exists(row) || col(row, col_type) != "ivrnode");
  // Routed on to another node meanwhile, whose server is another: the
  // reply changes nothing there.
  int next_config = ivrnodes.new_row(false);
  ivrnodes.set(next_config, col_soap_uri, str("http://127.0.0.1:10/ivr"), false,
               false);
  int next = add_account(d1, t_ivrnodes, "601", next_config);
  calls.clear();
  arrive();
  // The type stays ivrnode, so it cannot show that the call has moved. The reply comes from port 9
  // while the present node's server is at port 10, and that tells.
  calls.set(row, col_ivr_user, str(next, 1), false, false);
  bus.drain();
  forget_log();
  ivr_node_http_reply(str(key), server_address, server_path, 200,
                      str(reply(key, "202").c_str()), str::null);
  EXPECT_TRUE(bus.drain().empty());
  EXPECT_EQ(col(row, col_ivr_user), std::to_string(next));
  EXPECT_EQ(col(row, col_type), "ivrnode");
  EXPECT_TRUE(logged("IVR Node: Call c1@h#t1 has left the node"));
  // The asking call has ended: only the log line.
  calls.clear();
  forget_log();
  ivr_node_http_reply(str(key), server_address, server_path, 200,
                      str(reply(key, "202").c_str()), str::null);
  EXPECT_TRUE(bus.drain().empty());
  EXPECT_TRUE(logged("IVR Node: Call c1@h#t1 has left the node"));
}

// Element names are matched without regard to case, a second CallID replaces the first, and an
// escaped ampersand in a value is turned back into a plain one.
TEST(ivr_output_read, local_names_and_repeats) {
  str id, dest;
  ivr_output_read(str("<Envelope><BODY><IVROutput><CallID>a</CallID><CallID>b"
                      "</CallID><Destination>x&amp;y</Destination>"
                      "</IVROutput></BODY></Envelope>"),
                  id, dest);
  EXPECT_EQ(std::string(id.data(), id.length()), "b");
  EXPECT_EQ(std::string(dest.data(), dest.length()), "x&y");
}

// Keys typed by a caller from a trunk reach only the system's own accounts
// and mailboxes: an outside number is refused with a log line. The
// office's own extension still dials out through the node, and so does
// the node's fixed initial match and its decision server.
TEST_F(ivr_node_test, a_trunk_callers_keys_never_reach_an_outside_line) {
  forget_dial_entry_verdicts();
  int plan = dial_plan.new_row(false);
  dial_plan.set(plan, col_name, str("office"), true, false);
  domains.set(d1, col_default_dialplan, str(plan, 1), true, false);
  // The one entry of the plan: numbers that begin with 9 go out on trunk t1. 912125551234 fits it;
  // 202 does not and is found as an extension.
  int e = dial_plan_entry.new_row(false);
  dial_plan_entry.set(e, col_id, str(plan, 1), false, false);
  dial_plan_entry.set(e, col_preference, str("10"), false, false);
  dial_plan_entry.set(e, col_trunk, str(t1, 1), false, false);
  dial_plan_entry.set(e, col_pattern, str("9*"), false, false);
  dial_plan_entry.set(e, col_replacement, str(""), true, false);
  trunks.set(t1, col_reg_registrar, str("gw1.example"), true, false);
  set_node(col_match, "!^([0-9]+)#$!\\1!");
  auto went_out = [&](const std::vector<bus_command>& sent) {
    for (const auto& c : sent)
      if (c.name == "StartDialog" && c.child("Trunk") == std::to_string(t1))
        return true;
    return false;
  };
  const char* refusal = " may not dial sip:912125551234@d1.example with its";
  // The same outside number is keyed by a caller on a trunk, on a trunk told by domain, without
  // trunk or account, and by extension 201; the last alone gets out. "202#" from a trunk shows
  // that the system's own accounts stay in reach.
  struct {
    const str* trunk_column;  // how the call came in; nullptr: no trunk
    int caller;
    const char* keyed;
    bool out;
    const char* log;
  } cases[] = {
      {&col_trunk, 0, "912125551234#", false, "from trunk T1 may not dial"},
      {&col_trunk_by_domain, 0, "912125551234#", false,
       "from trunk T1 may not dial"},
      {nullptr, 0, "912125551234#", false,
       "from a caller without account may not dial"},
      {&col_trunk, 0, "202#", false, "Attendant: Calling extension 202"},
      {nullptr, ext[1], "912125551234#", true, nullptr},
  };
  for (auto& c : cases) {
    calls.clear();
    arrive(c.caller);
    // Set after arrive has started the node, which is early enough because the caller is judged
    // when the keys give a number.
    if (c.trunk_column)
      calls.set(row, *c.trunk_column, str(t1, 1), false, false);
    forget_log();
    std::vector<bus_command> sent = keys(c.keyed);
    EXPECT_EQ(went_out(sent), c.out) << c.keyed;
    bool refused = log_holds(refusal);
    EXPECT_EQ(refused, !c.out && std::string(c.keyed) != "202#") << c.keyed;
    if (c.log) EXPECT_TRUE(log_holds(c.log)) << c.log;
    if (refused) {
      EXPECT_FALSE(calls.row_exists(row) && col(row, col_type) == "ivrnode");
    }
  }

  // What the administrator set routes a trunk call out as before.
  calls.clear();
  set_node(col_match_to, "!^600$!912125551234!");
  bus.drain();
  // Laid out by hand because arrive calls start itself, and here the trunk has to be in the row
  // before start.
  row = leg(key, "", 0, d1);
  calls.set(row, col_type, c_type_ivrnode, false, false);
  calls.set(row, col_ivr_user, str(node, 1), false, false);
  calls.set(row, col_to, str("<sip:600@d1.example>"), false, false);
  calls.set(row, col_trunk, str(t1, 1), false, false);
  ivr_node(str(key)).start();
  EXPECT_TRUE(went_out(bus.drain()));
  forget_dial_entry_verdicts();
}

}  // namespace
