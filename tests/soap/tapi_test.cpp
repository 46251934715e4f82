// TAPI drivers: the number cleaning, the event texts, who receives a leg's
// events, and the commands (with hostile command texts from drivers).
#include "soap/tapi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/bus_recorder.h"
#include "../support/pbx_config.h"
#include "callcontrol/record_entries.h"
#include "foundation/run_locks.h"
#include "records/http_client.h"

namespace {

const std::string ringback =
    "Message: LINE_CALLSTATE\r\nLine: 2\r\nParam1: LINECALLSTATE_RINGBACK\r\n"
    "Param2: LINECALLORIGIN_OUTBOUND\r\n";
const std::string connected =
    "Message: LINE_CALLSTATE\r\nLine: 2\r\nParam1: LINECALLSTATE_CONNECTED\r\n"
    "Param2: LINECALLORIGIN_OUTBOUND\r\n";
const std::string onhold =
    "Message: LINE_CALLSTATE\r\nLine: 2\r\nParam1: LINECALLSTATE_ONHOLD\r\n";
const std::string disconnected =
    "Message: LINE_CALLSTATE\r\nLine: 2\r\n"
    "Param1: LINECALLSTATE_DISCONNECTED\r\n"
    "Param2: LINEDISCONNECTMODE_NORMAL\r\n";

// A plus is kept only while nothing has been kept before it: tel:+1-212 gives +1212, but 12+34
// gives 1234 and the second plus of ++1 goes.
TEST(tapi_texts, dial_numbers_keep_digits_and_a_leading_plus) {
  const char* rows[][2] = {
      {"+49 (30) 1234-5", "+493012345"},
      {"12+34", "1234"},
      {"++1", "+1"},
      {"", ""},
      {"abc", ""},
      {"tel:+1-212", "+1212"},
      {"0\x00"
       "9",
       "09"},
  };
  for (auto& r : rows) {
    str in(r[0], int(std::string(r[0]).length()));
    // As a C string this row ends at its NUL and looks like "0", so it is rebuilt with its length
    // of 3. The expected 09 shows that the NUL is dropped and the digit after it kept.
    if (std::string(r[0]) == "0")
      in =
          str("0\0"
              "9",
              3);
    EXPECT_EQ(s(tapi_dial_number(in)), r[1]) << r[0];
  }
}

// States are matched by exact case, and an unknown one, such as Connected or an empty text, reads
// as disconnected.
TEST(tapi_texts, event_text_per_state) {
  const char* rows[][2] = {
      {"alerting", ringback.c_str()}, {"connected", connected.c_str()},
      {"holding", connected.c_str()}, {"onhold", onhold.c_str()},
      {"park", onhold.c_str()},       {"idle", disconnected.c_str()},
      {"", disconnected.c_str()},     {"Connected", disconnected.c_str()},
  };
  for (auto& r : rows)
    EXPECT_EQ(s(tapi_event_text(str(r[0]), 2)), r[1]) << r[0];
}

TEST(tapi_texts, values_by_name_in_any_case) {
  // The first of the two Line entries wins and its blanks are trimmed, giving 7. An empty Address
  // and a missing name both read as empty, so a caller can't tell them apart.
  str text("action: drop\r\nLINE:  7 \r\nLine: 8\r\nnocolon\r\nAddress:\r\n");
  EXPECT_EQ(s(tapi_value(text, "Action")), "drop");
  EXPECT_EQ(s(tapi_value(text, "Line")), "7");
  EXPECT_EQ(s(tapi_value(text, "Address")), "");
  EXPECT_EQ(s(tapi_value(text, "Missing")), "");
}

struct tapi : pbx_config {
  bus_recorder bus;
  int driver_a = 0, driver_b = 0, other_driver = 0, plain = 0;

  // driver_b gets its row before driver_a, which is why expected lists name cb before ca. The bus
  // is cleared last, so that nothing posted during set-up counts as a test's result.
  // ctrl_run_mutex stays locked until TearDown, while the test calls the handlers on its own
  // thread.
  void SetUp() override {
    pbx_config::SetUp();
    ctrl_run_mutex.lock();
    driver_b = subscription(ext[1], "x-tapi", "cb");
    other_driver = subscription(ext[2], "x-tapi", "co");
    plain = subscription(ext[1], "", "cp");
    driver_a = subscription(ext[1], "x-tapi", "ca");
    fill_tapi_entries();
    bus.clear();
  }
  void TearDown() override {
    // call_records is global and outlives the fixture, so the default entries go back before the
    // next test.
    call_records = default_record_entries();
    bus.clear();
    ctrl_run_mutex.unlock();
    pbx_config::TearDown();
  }
  int subscription(int account, const char* event, const char* call_id) {
    int r = registrations.new_row(false);
    registrations.set(r, col_fuser, str(account, 1), false, false);
    registrations.set(r, col_event, str(event), false, false);
    registrations.set(r, col_callid, str(call_id), false, false);
    registrations.set(r, col_contact, str("<sip:tapi@127.0.0.1:5099>"), true,
                      false);
    return r;
  }
  int bound_leg(const char* id, const char* state, const str& binding) {
    int r = calls.new_row(false);
    calls.set(r, col_id, str(id), false, false);
    calls.set(r, col_state, str(state), false, false);
    calls.set(r, col_domain, str(d1, 1), false, false);
    calls.set(r, col_tapi, binding, true, false);
    return r;
  }
  str binding(int account, const char* line) {
    return str::format("%d %S", account, line);
  }
  // The NOTIFYs posted: Call-ID and body, in order; each checked for the
  // event package and the content type.
  std::vector<std::pair<std::string, std::string>> notifies() {
    std::vector<std::pair<std::string, std::string>> out;
    // Draining empties the queue, so a second call returns just what was posted since the first.
    for (const bus_command& c : bus.drain()) {
      if (c.name != "SendNotify") continue;
      EXPECT_EQ(c.child("Event"), "x-tapi");
      EXPECT_EQ(c.child("Type"), "application/x-tapi");
      out.push_back({c.child("CallID"), c.child("Body")});
    }
    return out;
  }
};

TEST_F(tapi, leg_events_reach_the_accounts_drivers_in_row_order) {
  str b = binding(ext[1], "2");
  int leg = bound_leg("leg1", "alerting", b);
  tapi_call_state(leg, b);
  using p = std::pair<std::string, std::string>;
  EXPECT_EQ(notifies(), (std::vector<p>{{"cb", ringback}, {"ca", ringback}}));
  calls.set(leg, col_state, str("connected"), true, false);
  tapi_call_state(leg, b);
  EXPECT_EQ(notifies(), (std::vector<p>{{"cb", connected}, {"ca", connected}}));
  // After the hang-up removed the row.
  calls.delete_row(leg);
  // With the row gone, account and line can come from the binding argument alone, and the state
  // reads as ended.
  tapi_call_state(leg, b);
  EXPECT_EQ(notifies(),
            (std::vector<p>{{"cb", disconnected}, {"ca", disconnected}}));
  // "x y" reads as account 0 line 0: no driver.
  tapi_call_state(bound_leg("leg2", "alerting", str("x y")), str("x y"));
  EXPECT_TRUE(notifies().empty());
}

TEST_F(tapi, close_call_goes_to_the_commanding_account_only) {
  tapi_action(driver_a, str("Action: CloseCall\r\nLine: 3\r\n"));
  using p = std::pair<std::string, std::string>;
  const std::string closed = "Message: LINE_CLOSE\r\nLine: 3\r\n";
  EXPECT_EQ(notifies(), (std::vector<p>{{"cb", closed}, {"ca", closed}}));
}

TEST_F(tapi, drop_ends_only_the_call_on_that_line) {
  int primary = bound_leg("p1", "connected", str());
  int leg = bound_leg("l1", "connected", binding(ext[1], "2"));
  calls.set(leg, col_reference, str("p1"), true, false);
  // Same line number under another account; it must survive, as a match needs both parts.
  int elsewhere = bound_leg("e1", "connected", binding(ext[2], "2"));
  tapi_action(driver_a, str("Action: Drop\r\nLine: 9\r\n"));
  tapi_action(other_driver, str("Action: Drop\r\nLine: 3\r\n"));
  // Discards what the two misses may have posted, so the last check sees the events of the real
  // drop alone.
  bus.drain();
  EXPECT_TRUE(calls.row_exists(primary));
  EXPECT_TRUE(calls.row_exists(leg));
  tapi_action(driver_a, str("action: drop\r\nline: 2\r\n"));
  EXPECT_FALSE(calls.row_exists(primary));
  EXPECT_FALSE(calls.row_exists(leg));
  EXPECT_TRUE(calls.row_exists(elsewhere));
  // The bound leg's end reaches the drivers after its row went.
  using p = std::pair<std::string, std::string>;
  EXPECT_EQ(notifies(),
            (std::vector<p>{{"cb", disconnected}, {"ca", disconnected}}));
}

TEST_F(tapi, commands_that_do_nothing) {
  std::string big(64 * 1024, 'A');
  std::vector<std::string> texts = {
      "Action: Dance\r\nLine: 1\r\n",
      "Line: 1\r\nAddress: 202\r\n",
      "",
      "Action: MakeCall\r\nLine: 1\r\nAddress: abc\r\n",
      "Action: Drop\r\nLine: -1\r\n",
      "Action: Drop\r\nLine: 99999999999\r\n",
      "Action: MakeCall\r\nLine: 1\r\nAddress: (-)\r\n",
      "Action" + big + "\r\n",
      "Action: " + big + "\r\n",
      std::string("Action: Drop\0\r\nLine: 2\r\n", 25),
      "no colon at all\r\nanother line",
  };
  bound_leg("l1", "connected", binding(ext[1], "2"));
  for (const std::string& t : texts) {
    // Passed with its length, since one text holds a NUL at which a C string would end.
    tapi_action(driver_a, str(t.data(), int(t.length())));
    EXPECT_TRUE(bus.drain().empty()) << t.substr(0, 40);
  }
  EXPECT_EQ(calls.rows(table::all, 0, false).size(), 1u);
  // Repeated lines fold into one.
  EXPECT_GE(count_log("TAPI: No number to dial"), 1);
  // Bad lines in CloseCall still give a LINE_CLOSE with a number.
  tapi_action(driver_a, str("Action: CloseCall\r\nLine: 99999999999\r\n"));
  for (auto& n : notifies())
    EXPECT_EQ(n.second.rfind("Message: LINE_CLOSE\r\nLine: ", 0), 0u);
}

TEST_F(tapi, a_driver_with_an_http_contact_gets_posts) {
  registrations.set(driver_b, col_contact, str("http://10.0.0.7:8080/tapi"),
                    true, false);
  web_requests.clear();
  tapi_action(driver_a, str("Action: CloseCall\r\nLine: 3\r\n"));
  using p = std::pair<std::string, std::string>;
  EXPECT_EQ(notifies(),
            (std::vector<p>{{"ca", "Message: LINE_CLOSE\r\nLine: 3\r\n"}}));
  // ASSERT stops the test here if nothing was posted, as front() on an empty container is
  // undefined.
  ASSERT_EQ(web_requests.size(), 1u);
  const web_request& r = web_requests.front();
  EXPECT_EQ(s(r.method), "POST");
  EXPECT_EQ(s(r.address), "10.0.0.7:8080");
  EXPECT_EQ(s(r.path), "/tapi");
  EXPECT_EQ(s(r.headers), "Content-Type: application/x-tapi\r\n");
  EXPECT_EQ(s(r.body), "Message: LINE_CLOSE\r\nLine: 3\r\n");
  web_requests.clear();
}

TEST_F(tapi, make_call_starts_a_click_to_dial_call) {
  tapi_action(
      driver_a,
      str("Action: MakeCall\r\nLine: 2\r\nAddress: +49 (30) 1234-5\r\n"));
  EXPECT_EQ(count_log("TAPI: Click to dial to +493012345"), 1);
}

}  // namespace
