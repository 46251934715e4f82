// The application's registrar: policy answers, decisions on RegisterRequest
// with the rows they leave in registrations, RRU and RegisterExpires, and
// the queries over the stored rows.
#include "callcontrol/registrar.h"

#include <string>

#include "../config/account_fixture.h"
#include "bus/message_reader.h"
#include "bus/queues.h"
#include "callcontrol/registration_messages.h"
#include "callcontrol/registration_queries.h"
#include "callcontrol/unknown_account.h"
#include "config/account_lookups.h"
#include "foundation/run_locks.h"

namespace {

std::string text_of(const str& t) { return std::string(t.data(), t.length()); }

constexpr int setting_min_expires = 103;
constexpr int setting_max_expires = 104;
constexpr int setting_max_regs = 110;

// The content of the last message of that name posted to the core.
std::string last_posted(const char* name) {
  // The closing bracket is part of the search text, so a message whose name merely begins with
  // this one is not taken for it.
  std::string open = std::string("<qmx:") + name + ">";
  std::string close = std::string("</qmx:") + name + ">";
  // Walks from the newest message back, so answers to earlier calls in the same test do not hide
  // the latest one. A name that was not posted gives an empty string.
  for (auto it = srv_queue.rbegin(); it != srv_queue.rend(); ++it) {
    std::string t = text_of(*it);
    size_t a = t.find(open);
    if (a == std::string::npos) continue;
    a += open.size();
    return t.substr(a, t.find(close) - a);
  }
  return "";
}

// The parts of a RegisterResponse the tests compare. An expires of 0 is a real answer, given for a
// removal, so it cannot double as "not present".
struct verdict {
  int code;
  std::string reason;
  int expires;
};

verdict last_verdict() {
  // The queue is emptied only in SetUp and TearDown, so a verdict has to be read right after its
  // request: the next answer takes its place.
  std::string c = last_posted("RegisterResponse");
  soap_reader r(str(c.c_str()));
  return {r.number("Code", -1), text_of(r.text("Explanation")),
          r.number("Expires", -1)};
}

// Alice and Bob share the localhost domain, Carol is an extension of another domain, and hunt is
// an account of localhost that is no extension. Between them they cover the ways a sender can fail
// to match its target.
class Registrar : public account_fixture {
 protected:
  void SetUp() override {
    account_fixture::SetUp();
    srv_queue.clear();
    // Held for the whole test body, because the tests call the registrar's functions and change
    // its tables directly; TearDown releases it before the base fixture takes its own state down.
    ctrl_run_mutex.lock();
    dom = add_domain("localhost");
    other = add_domain("other.example");
    alice = add_extension(dom, {"101"}, "Alice");
    bob = add_extension(dom, {"102"}, "Bob");
    carol = add_extension(other, {"201"});
    hunt = add_account(dom, t_hunts, {"300"}, 1);
    // A user's col_id names its row in extensions, and password and permitted address live there,
    // not in users. The password holds characters that XML must escape, so PolicyAnswers also
    // proves the escaping.
    extensions.set(users.get(alice, col_id).to_int(), col_password,
                   str("s3cret<&>"), false, false);
    extensions.set(users.get(alice, col_id).to_int(), col_auth_adr,
                   str("10.0.0.0/8"), false, false);
  }
  void TearDown() override {
    ctrl_run_mutex.unlock();
    srv_queue_timeout.clear();
    srv_queue.clear();
    account_fixture::TearDown();
  }
  // Builds a plain registration: event and instance are left unset, and a test that wants a
  // subscription or an instance sets them on the result. Tests that store several rows pass their
  // own Call-IDs, since a repeated one finds the existing row.
  register_request_info request(const char* from, const char* to,
                                const char* contact, const char* expires,
                                const char* call_id = "c1", unsigned cseq = 1) {
    register_request_info r;
    r.call_id = call_id;
    r.cseq = cseq;
    r.from = from;
    r.to = to;
    r.contact = contact;
    r.expires = expires;
    r.transport = "udp:10.0.0.5:5060";
    return r;
  }
  // Counts the rows with an empty event, so subscriptions are left out, while a row without a date
  // is included.
  int plain_rows(int account) {
    return registrations.count2(col_tuser, str(account, 1), col_event, str());
  }
  int dom = 0, other = 0, alice = 0, bob = 0, carol = 0, hunt = 0;
};

TEST_F(Registrar, PolicyAnswers) {
  // The expected text is the whole content of the message, so the order of the elements counts
  // too. A password of "@" marks the place of the unknown-account password, which is only known at
  // run time.
  struct policy_case {
    const char* from;
    const char* to;
    const char* expected;
  } cases[] = {
      {"<sip:101@localhost>;tag=1", "<sip:101@localhost>",
       "<CallID>p</CallID><Found>true</Found><Trusted>10.0.0.0/8</Trusted>"
       "<Realm>localhost</Realm><Username>101</Username>"
       "<Password>s3cret&lt;&amp;&gt;</Password>"},
      // Another host falls back to the localhost domain; realm is the host.
      {"<sip:101@pbx.test>", "<sip:101@pbx.test>",
       "<CallID>p</CallID><Found>true</Found><Trusted>10.0.0.0/8</Trusted>"
       "<Realm>pbx.test</Realm><Username>101</Username>"
       "<Password>s3cret&lt;&amp;&gt;</Password>"},
      // A sender that is no extension of the target's domain, or a target
      // that is no account, meets the challenge of an extension whose
      // password nobody knows.
      {"<sip:201@other.example>", "<sip:101@localhost>",
       "<CallID>p</CallID><Found>true</Found><Trusted></Trusted><Realm>"
       "other.example</Realm><Username>201</Username><Password>@</Password>"},
      {"<sip:300@localhost>", "<sip:101@localhost>",
       "<CallID>p</CallID><Found>true</Found><Trusted></Trusted><Realm>"
       "localhost</Realm><Username>300</Username><Password>@</Password>"},
      {"<sip:101@localhost>", "<sip:999@localhost>",
       "<CallID>p</CallID><Found>true</Found><Trusted></Trusted><Realm>"
       "localhost</Realm><Username>101</Username><Password>@</Password>"},
  };
  const str& password = unknown_account_password();
  std::string unknowable(password.data(), password.length());
  // Pins the form of the stand-alone password, 32 lower-case hexadecimal digits, before it is put
  // into the expected texts below.
  ASSERT_EQ(unknowable.size(), 32u);
  EXPECT_EQ(unknowable.find_first_not_of("0123456789abcdef"),
            std::string::npos);
  for (const policy_case& c : cases) {
    register_policy_info info;
    info.call_id = "p";
    info.from = c.from;
    info.to = c.to;
    register_policy(info);
    std::string expected = c.expected;
    // "<Password>" is 10 characters long, so at + 10 is the position of the "@". The "<" after it
    // in the pattern makes sure that the "@" is the entire password.
    size_t at = expected.find("<Password>@<");
    if (at != std::string::npos) expected.replace(at + 10, 1, unknowable);
    EXPECT_EQ(last_posted("SetRegisterPolicy"), expected) << c.from;
  }
}

TEST_F(Registrar, RefusalsCarryTheirCodesAndWriteNothing) {
  // With this code, *85999 asks for account 999, which does not exist, and *85102 for Bob.
  domains.set(dom, col_code_park, str("*85"), false, false);
  // The list belongs to the watched user and names the watchers. Bob's "10?" lets 101 in, while
  // Alice's "nobody" matches no number, so 102 is refused even though Bob's own list would match
  // 101.
  users.set(bob, col_dialog_subscribe, str("10?"), false, false);
  users.set(alice, col_dialog_subscribe, str("nobody"), false, false);
  struct refusal_case {
    const char* name;
    const char* from;
    const char* to;
    const char* event;
    int code;
    const char* reason;
  } cases[] = {
      {"bad event", "<sip:101@localhost>", "<sip:101@localhost>", "talk", 489,
       "Bad Event"},
      {"unknown from", "<sip:999@localhost>", "<sip:101@localhost>", "", 404,
       "Not Found"},
      {"unknown to", "<sip:101@localhost>", "<sip:999@localhost>", "", 404,
       "Not Found"},
      {"park code of nobody", "<sip:101@localhost>", "<sip:*85999@localhost>",
       "dialog", 404, "Not Found"},
      {"other domain", "<sip:201@other.example>", "<sip:101@localhost>", "",
       403, "Forbidden"},
      {"not an extension", "<sip:300@localhost>", "<sip:101@localhost>", "",
       404, "Registration Not Possible"},
      {"registers another account", "<sip:102@localhost>",
       "<sip:101@localhost>", "", 403, "Forbidden"},
      {"watch refused", "<sip:102@localhost>", "<sip:101@localhost>", "dialog",
       403, "Forbidden"},
      {"watch refused for every package", "<sip:102@localhost>",
       "<sip:101@localhost>", "message-summary", 403, "Forbidden"},
  };
  for (const refusal_case& c : cases) {
    // Apart from sender, target and event the requests are alike and ask for 60 seconds, so the 0
    // in the answer comes from the refusal and not from the request.
    register_request_info r = request(c.from, c.to, "<sip:101@10.0.0.5>", "60");
    r.event = c.event;
    register_account(r);
    verdict v = last_verdict();
    EXPECT_EQ(v.code, c.code) << c.name;
    EXPECT_EQ(v.reason, c.reason) << c.name;
    EXPECT_EQ(v.expires, 0) << c.name;
  }
  // Checked once after the loop: a row left by any of the cases would show here.
  EXPECT_EQ(registrations.size(), 0);

  // The park-code form names the account after the code; 101 may watch 102.
  register_request_info park = request(
      "<sip:101@localhost>", "<sip:*85102@localhost>", "<sip:101@x>", "60");
  park.event = "dialog";
  register_account(park);
  EXPECT_EQ(last_verdict().code, 200);
  // The row is filed under Bob, the account behind the code, and not under the dialled *85102.
  EXPECT_EQ(registrations.get(registrations.first_row(), col_tuser),
            str(bob, 1));
}

TEST_F(Registrar, GrantedExpiryIsClampedAndDatedWithTheMargin) {
  // When the two bounds cross, the minimum wins: with 60 and 5, a request for 3600 is granted 60.
  // A bound of "0" or "-5" as minimum leaves the maximum in force, so 3600 against a maximum of 10
  // gives 10.
  struct clamp_case {
    const char* min;
    const char* max;
    const char* requested;
    int granted;
  } cases[] = {
      {"30", "360", "10", 30},   {"30", "360", "3600", 360},
      {"30", "360", "120", 120}, {"0", "10", "3600", 10},
      {"-5", "10", "0x", 0},  // not a number: a removal
      {"60", "5", "3600", 60},
  };
  int n = 0;
  for (const clamp_case& c : cases) {
    set_setting_raw(setting_min_expires, str(c.min));
    set_setting_raw(setting_max_expires, str(c.max));
    // A Call-ID of its own for each case lets find pick exactly the row this case wrote.
    std::string id = "clamp" + std::to_string(n++);
    register_account(request("<sip:101@localhost>", "<sip:101@localhost>",
                             "<sip:101@10.0.0.5>", c.requested, id.c_str()));
    verdict v = last_verdict();
    EXPECT_EQ(v.code, 200) << c.requested;
    EXPECT_EQ(v.expires, c.granted) << c.requested;
    int row = registrations.find(col_callid, str(id.c_str()));
    if (c.granted == 0) {
      // find gives 0 when no row matches: a removal is answered 200 but leaves nothing behind.
      EXPECT_EQ(row, 0);
      continue;
    }
    ASSERT_NE(row, 0);
    // The stored date lies 15 seconds beyond the granted time. A grant of 30 is dated 45 seconds
    // ahead, and since a moment passes before now() is read, whole seconds may come out as 44.
    int64_t left = rtimestamp::seconds_between(
        rtimestamp::from_hex(registrations.get(row, col_date)),
        rtimestamp::now());
    EXPECT_GE(left, c.granted + 14);
    EXPECT_LE(left, c.granted + 15);
    EXPECT_EQ(registrations.get(row, col_adr), str("udp:10.0.0.5:5060"));
    EXPECT_EQ(registrations.get(row, col_contact), str("sip:101@10.0.0.5"));
    // The cases share one contact, and a row can be found by its contact, so a row left here would
    // be picked up by the next case.
    delete_registration(row);
  }
  // Only the "0x" request may log this; the numbers that were merely clamped stay silent.
  EXPECT_EQ(count_log("Registration: Cannot handle expiration 0x"), 1);
}

TEST_F(Registrar, ContactLimitPrecedence) {
  int ext = users.get(alice, col_id).to_int();
  // The extension's own limit comes first, then the domain's, then the setting. A value that is
  // empty or no number is passed over, so "x", "3", "4" gives 3, but "0" is a number and allows no
  // registration at all.
  struct limit_case {
    const char* own;
    const char* of_domain;
    const char* setting;
    int limit;
  } cases[] = {
      {"2", "3", "4", 2}, {"x", "3", "4", 3}, {"", "", "4", 4},
      {"", "x", "1", 1},  {"0", "3", "4", 0},
  };
  for (const limit_case& c : cases) {
    registrations.clear();
    extensions.set(ext, col_max_regs, str(c.own), false, false);
    domains.set(dom, col_max_regs, str(c.of_domain), false, false);
    set_setting_raw(setting_max_regs, str(c.setting));
    // Six requests exceed the largest limit of the table, 4, so the last one is refused in every
    // case and its verdict can be checked after the loop.
    for (int i = 0; i < 6; ++i) {
      std::string id = "l" + std::to_string(i);
      std::string contact = "<sip:101@10.0.0." + std::to_string(i) + ">";
      register_account(request("<sip:101@localhost>", "<sip:101@localhost>",
                               contact.c_str(), "60", id.c_str()));
    }
    EXPECT_EQ(plain_rows(alice), c.limit) << c.own << c.of_domain;
    verdict v = last_verdict();
    EXPECT_EQ(v.code, 403);
    EXPECT_EQ(v.reason, "Too many registrations");
    // Unlike the refusals tested above, this one carries the duration that would have been granted
    // and not 0.
    EXPECT_EQ(v.expires, 60);
  }
  // At the limit, refreshes and subscriptions still pass.
  register_account(request("<sip:101@localhost>", "<sip:101@localhost>",
                           "<sip:101@10.0.0.0>", "60", "l0", 2));
  register_request_info sub = request(
      "<sip:101@localhost>", "<sip:101@localhost>", "<sip:101@x>", "60", "s");
  // The event makes this a subscription, which the limit does not count: it is granted even under
  // the limit of 0 that the last case left.
  sub.event = "message-summary";
  register_account(sub);
  EXPECT_EQ(last_verdict().code, 200);
}

TEST_F(Registrar, RowFoundByInstanceCallIdOrContact) {
  register_request_info first = request(
      "<sip:101@localhost>", "<sip:101@localhost>", "<sip:101@a>", "60", "c1");
  first.instance = "<urn:uuid:1>";
  register_account(first);
  // Same instance, new Call-ID and contact: the same row.
  register_request_info moved = first;
  moved.call_id = "c2";
  moved.contact = "<sip:101@b>";
  register_account(moved);
  EXPECT_EQ(plain_rows(alice), 1);
  // The Call-ID was overwritten in place, so later messages about this registration must use c2.
  EXPECT_EQ(registrations.get(registrations.first_row(), col_callid),
            str("c2"));
  // Bob's row with the same instance is not Alice's.
  register_request_info bobs = request(
      "<sip:102@localhost>", "<sip:102@localhost>", "<sip:102@b>", "60", "c3");
  bobs.instance = "<urn:uuid:1>";
  register_account(bobs);
  EXPECT_EQ(plain_rows(alice), 1);
  EXPECT_EQ(plain_rows(bob), 1);
  // Removal by contact.
  register_account(request("<sip:101@localhost>", "<sip:101@localhost>",
                           "<sip:101@b>", "0", "c9"));
  EXPECT_EQ(plain_rows(alice), 0);
  EXPECT_EQ(last_verdict().expires, 0);
}

TEST_F(Registrar, StarClearsTheAddressOfRecord) {
  for (int i = 0; i < 3; ++i) {
    std::string id = "k" + std::to_string(i);
    std::string contact = "<sip:101@h" + std::to_string(i) + ">";
    register_account(request("<sip:101@localhost>", "<sip:101@localhost>",
                             contact.c_str(), "60", id.c_str()));
  }
  // A row without a date stands for a registration that does not run out. Its event is empty, so
  // it counts as a plain one.
  int permanent = registrations.new_row(false);
  registrations.set(permanent, col_tuser, str(alice, 1), false, false);
  register_request_info sub = request(
      "<sip:101@localhost>", "<sip:101@localhost>", "<sip:101@x>", "60", "s");
  sub.event = "dialog";
  register_account(sub);
  register_account(request("<sip:102@localhost>", "<sip:102@localhost>",
                           "<sip:102@h>", "60", "b1"));
  // With a duration nothing goes.
  register_account(request("<sip:101@localhost>", "<sip:101@localhost>", "*",
                           "60", "k0", 5));
  // Three registered contacts and the permanent row make 4. The request is still answered 200,
  // though it changed nothing.
  EXPECT_EQ(plain_rows(alice), 4);
  EXPECT_EQ(last_verdict().code, 200);
  register_account(
      request("<sip:101@localhost>", "<sip:101@localhost>", "*", "0", "k0", 6));
  // The star takes the permanent row along with the dated ones, but stays within the account and
  // leaves Bob's row and the dialog subscription alone.
  EXPECT_EQ(plain_rows(alice), 0);
  EXPECT_EQ(plain_rows(bob), 1);
  EXPECT_EQ(registrations.count(col_event, str("dialog")), 1);
  verdict v = last_verdict();
  EXPECT_EQ(v.code, 200);
  EXPECT_EQ(v.expires, 0);
}

TEST_F(Registrar, RefreshAndExpiryMessagesMoveAndDeleteRows) {
  register_account(request("<sip:101@localhost>", "<sip:101@localhost>",
                           "<sip:101@a>", "120", "c1"));
  int row = registrations.find(col_callid, str("c1"));
  ASSERT_NE(row, 0);
  set_min_expires(str("c1"), 2, str("3600"));  // clamped to 360
  // Reading the same row number again shows that the refresh moved the date in place: 360 granted
  // plus the margin of 15 gives 375, or 374 once a moment has passed.
  int64_t left = rtimestamp::seconds_between(
      rtimestamp::from_hex(registrations.get(row, col_date)),
      rtimestamp::now());
  EXPECT_GE(left, 374);
  EXPECT_LE(left, 375);
  // A Call-ID without a row must be ignored by both functions; the size check proves that neither
  // creates a row nor deletes someone else's.
  set_min_expires(str("unknown"), 2, str("60"));
  registration_expired(str("unknown"));
  EXPECT_EQ(registrations.size(), 1);
  // Set before the expiry so that the removal writes the log line counted below.
  extensions.set(users.get(alice, col_id).to_int(), col_log_register, str("2"),
                 false, false);
  registration_expired(str("c1"));
  EXPECT_EQ(registrations.size(), 0);
  EXPECT_EQ(count_log("Registration for account Alice <sip:101@localhost> "
                      "expired, removing contact sip:101@a"),
            1);
}

TEST_F(Registrar, HandlersReadTheirMessages) {
  set_registration_handlers();
  // Hands over the content of the message directly, without the queue. From and Contact are
  // addresses with brackets of their own and so arrive escaped; the stored From must be the
  // unescaped text, with "A&amp;B" turned back into "A&B".
  on_register_request(
      str("<Transport>udp:10.0.0.5:5060</Transport><Event></Event>"
          "<From>&quot;A&amp;B&quot; &lt;sip:101@localhost&gt;;tag=1</From>"
          "<To>&lt;sip:101@localhost&gt;</To><Call-ID>h1</Call-ID>"
          "<Parameters>x</Parameters><CSeq>7</CSeq><Expires>60</Expires>"
          "<Contact>&lt;sip:101@a&gt;</Contact>"
          "<UserAgent>Phone &lt;1&gt;</UserAgent>"));
  EXPECT_EQ(last_posted("RegisterResponse"),
            "<CallID>h1</CallID><CSeq>7</CSeq><Code>200</Code><Explanation>Ok"
            "</Explanation><Expires>60</Expires>");
  int row = registrations.find(col_callid, str("h1"));
  EXPECT_EQ(registrations.get(row, col_from),
            str("\"A&B\" <sip:101@localhost>;tag=1"));
  EXPECT_EQ(registrations.get(row, col_user_agent), str("Phone <1>"));
  on_register_expires(str("<Call-ID>h1</Call-ID>"));
  EXPECT_EQ(registrations.size(), 0);
}

TEST_F(Registrar, ValidityBoundaryAndLiveRegistrations) {
  rtimestamp now = rtimestamp::now();
  // Makes a row of Alice's dated relative to the one shared now, so that the boundary does not
  // depend on how long the test runs. The offset is in milliseconds; times 1000000 it becomes the
  // nanoseconds rtimestamp takes.
  auto dated = [&](int64_t offset_ms, const char* event) {
    int row = registrations.new_row(false);
    registrations.set(row, col_tuser, str(alice, 1), false, false);
    registrations.set(row, col_fuser, str(alice, 1), false, false);
    registrations.set(row, col_event, str(event), false, false);
    rtimestamp d = now;
    d += rtimestamp(offset_ms * 1000000);
    registrations.set(row, col_date, d.to_hex(), false, false);
    return row;
  };
  int one_ago = dated(-1000, "");
  int two_ago = dated(-2000, "");
  int ahead = dated(60000, "");
  int sub = dated(60000, "dialog");
  int permanent = registrations.new_row(false);
  registrations.set(permanent, col_tuser, str(alice, 1), false, false);
  // One second past its date a row still counts as valid, two seconds past it does not. The check
  // has a side effect: it deletes the row it finds expired.
  EXPECT_TRUE(registration_is_valid(one_ago, now));
  EXPECT_FALSE(registration_is_valid(two_ago, now));
  EXPECT_FALSE(registrations.row_exists(two_ago));
  // Bob's list entry for Alice's dialog subscription counts for Bob.
  int idx = regidx.new_row(false);
  regidx.set(idx, col_user, str(bob, 1), false, false);
  regidx.set(idx, col_reg, str(sub, 1), false, false);
  regidx.set(idx, col_event, str("dialog"), false, false);
  // An empty event asks for plain registrations only. The row without a date counts as live, and
  // the dialog subscription is left out although it belongs to Alice.
  std::set<int> plain = user_registrations(alice, str());
  EXPECT_EQ(plain.count(ahead), 1u);
  EXPECT_EQ(plain.count(permanent), 1u);
  EXPECT_EQ(plain.count(sub), 0u);
  EXPECT_EQ(user_registrations(bob, str("dialog")), std::set<int>{sub});
  delete_registration(sub);
  // Deleting a registration must also drop the list entries that point to it, or Bob's entry would
  // refer to a row that is gone.
  EXPECT_EQ(regidx.size(), 0);
}

TEST_F(Registrar, WatchPermissionAndOptionLists) {
  // With nothing set in the list, watching is allowed.
  EXPECT_TRUE(may_watch(alice, bob));
  // The list holds patterns separated by spaces, and one match is enough: 102 fails "2*" but fits
  // "10?". With "2*" alone it is refused.
  users.set(alice, col_dialog_subscribe, str("2* 10?"), false, false);
  EXPECT_TRUE(may_watch(alice, bob));
  EXPECT_TRUE(may_watch(alice, alice));
  users.set(alice, col_dialog_subscribe, str("2*"), false, false);
  EXPECT_FALSE(may_watch(alice, bob));
  // Entries are separated by commas and compared without regard to case, spaces or parameters
  // after a semicolon, but the name must match as a whole.
  EXPECT_TRUE(
      option_list_contains(str("path, EventList;x=1"), str("eventlist")));
  EXPECT_FALSE(option_list_contains(str("path,events"), str("eventlist")));
}

TEST_F(Registrar, ForwardingTargets) {
  int ext = users.get(alice, col_id).to_int();
  // An account without a usable forwarding target is its own target, so the caller gets an account
  // in every case here: nothing set, a number found only in another domain, or an account that is
  // no extension.
  EXPECT_EQ(cfr_target(alice), alice);
  extensions.set(ext, col_cfr, str("102"), false, false);
  EXPECT_EQ(cfr_target(alice), bob);
  // The reverse lookup: which extension of this domain forwards to 102. It gives 0 when there is
  // none.
  EXPECT_EQ(extension_by_cfr(dom, str("102")), alice);
  EXPECT_EQ(extension_by_cfr(other, str("102")), 0);
  extensions.set(ext, col_cfr, str("201"), false, false);  // other domain
  EXPECT_EQ(cfr_target(alice), alice);
  EXPECT_EQ(cfr_target(hunt), hunt);
}

}  // namespace
