// REFER of a phone: the blind transfer, the attended transfer with
// Replaces, parking, and the REFERs that must change nothing.
#include "callcontrol/transfer.h"

#include <gtest/gtest.h>

#include "callcontrol/calls.h"
#include "config/schema.h"
#include "leg_fixture.h"

namespace {

std::vector<std::string> records;  // the Call-IDs of written records

struct transfer : leg_fixture {
  int a = 0, b = 0;  // call 1: 201 (a@h#1) called 202 (b@h#1)
  void SetUp() override {
    leg_fixture::SetUp();
    records.clear();
    call_records.write_cdr =
        [](const str& id, const str&, const str&, const str&, const str&,
           const str&, const str&, const str&, const str&, const str&,
           const str&, const str&, const str&, const str&, const str&,
           const str&, const str&, const str&, const str&, const str&,
           const str&, const str&, const str&, const str&,
           const str&) { records.push_back(t(id)); };
    domains.set(d1, col_code_park, str("*85"), false, false);
    a = party("a@h#1", "", ext[1], "<sip:201@d1.example>",
              "<sip:202@d1.example>");
    b = party("b@h#1", "a@h#1", ext[2], "<sip:201@d1.example>",
              "<sip:202@d1.example>");
  }
  int party(const char* id, const char* reference, int extension,
            const char* from, const char* to, const char* state = "connected") {
    int r = leg(id, reference, extension, d1);
    calls.set(r, col_from, str(from), false, false);
    calls.set(r, col_to, str(to), false, false);
    if (!*reference) {
      calls.set(r, col_state, str(state), false, false);
      calls.set(r, col_st, str("dt"), false, false);
      calls.set(r, col_ss, str("1000.000"), false, false);
    }
    return r;
  }
  std::vector<bus_command> refer(const char* leg_key, const char* refer_to) {
    forget_log();
    refer_info info;
    info.call_id = str(leg_key);
    info.refer_to = str(refer_to);
    handle_refer(info);
    return bus.drain();
  }
  static std::vector<std::string> names(const std::vector<bus_command>& sent) {
    std::vector<std::string> out;
    for (const bus_command& c : sent)
      out.push_back(c.name + " " + c.child("CallID"));
    return out;
  }
};

TEST_F(transfer, blind_routes_the_remaining_party) {
  struct {
    const char* name;
    bool reversed;  // 202 called 201
    const char* refer_to;
  } cases[] = {
      {"address", false, "<sip:203@d1.example>"},
      {"reversed", true, "<sip:203@d1.example>"},
      {"bare uri", false, "sip:203@d1.example"},
      {"headers dropped", false,
       "<sip:203@d1.example?Route=%3Csip:evil%3E&Call-Info=x>"},
  };
  for (const auto& c : cases) {
    calls.clear();
    records.clear();
    int t, remaining;
    std::string t_key, remaining_key;
    if (!c.reversed) {
      t = party("a@h#1", "", ext[1], "<sip:201@d1.example>",
                "<sip:202@d1.example>");
      remaining = party("b@h#1", "a@h#1", ext[2], "<sip:201@d1.example>",
                        "<sip:202@d1.example>");
      t_key = "a@h#1";
      remaining_key = "b@h#1";
    } else {
      remaining = party("b@h#1", "", ext[2], "<sip:202@d1.example>",
                        "<sip:201@d1.example>");
      t = party("a@h#2", "b@h#1", ext[1], "<sip:202@d1.example>",
                "<sip:201@d1.example>");
      t_key = "a@h#2";
      remaining_key = "b@h#1";
    }
    auto sent = refer(t_key.c_str(), c.refer_to);
    ASSERT_FALSE(sent.empty()) << c.name;
    EXPECT_EQ(sent[0].name, "SetDialogState") << c.name;
    EXPECT_EQ(sent[0].child("CallID"), t_key) << c.name;
    EXPECT_EQ(sent[0].child("StateCode"), "487") << c.name;
    EXPECT_FALSE(calls.row_exists(t)) << c.name;
    EXPECT_EQ(col(remaining, col_reference), "") << c.name;
    EXPECT_EQ(records.size(), 1u) << c.name;
    EXPECT_TRUE(logged_at("Redirecting call to 203", 5)) << c.name;
    auto started = stand_ins("attendant::start");
    ASSERT_EQ(started.size(), 1u) << c.name;
    EXPECT_EQ(started[0], "attendant::start: " + remaining_key + " " +
                              std::to_string(ext[3]) + " 0")
        << c.name;
    EXPECT_EQ(col(remaining, col_to).find('?'), std::string::npos) << c.name;
    forget_log();
  }
}

TEST_F(transfer, park_on_an_orbit) {
  domains.set(d1, col_park_reminder, str("3"), false, false);
  auto sent = refer("a@h#1", "<sip:*85@d1.example>");
  EXPECT_TRUE(logged_at("Parking call on orbit ", 8));
  EXPECT_EQ(col(b, col_state), "park");
  EXPECT_EQ(col(b, col_ivr_user), std::to_string(ext[1]));
  EXPECT_EQ(col(b, col_type), "");
  EXPECT_EQ(col(b, col_st), "dw");
  EXPECT_FALSE(calls.row_exists(a));
  bool music = false, reminder = false;
  for (const bus_command& c : sent) {
    if (c.name == "SetMohFile" && c.child("CallID") == "b@h#1") {
      music = true;
      EXPECT_EQ(c.child("MOHDestination"), "65536");
      EXPECT_EQ(c.child("MOHDelta"), "4");
      EXPECT_NE(c.child("MOHFile").find("moh.wav"), std::string::npos);
    }
    if (c.name == "SetDialogTimeout" && c.child("Arg1") == "park_reminder") {
      reminder = true;
      EXPECT_EQ(c.child("CallID"), "b@h#1");
      EXPECT_EQ(c.child("Expires"), "3000");
      EXPECT_EQ(c.child("Arg2"), std::to_string(ext[1]));
    }
  }
  EXPECT_TRUE(music);
  EXPECT_TRUE(reminder);

  // The code and an account parks there; a name of nobody is dialled.
  struct {
    const char* user;
    bool parked;
  } cases[] = {{"*85205", true}, {"*85799", false}};
  for (const auto& c : cases) {
    calls.clear();
    a = party("a@h#1", "", ext[1], "<sip:201@d1.example>",
              "<sip:202@d1.example>");
    b = party("b@h#1", "a@h#1", ext[2], "<sip:201@d1.example>",
              "<sip:202@d1.example>");
    std::string to = std::string("<sip:") + c.user + "@d1.example>";
    refer("a@h#1", to.c_str());
    if (c.parked) {
      EXPECT_EQ(col(b, col_state), "park") << c.user;
      EXPECT_EQ(col(b, col_ivr_user), std::to_string(ext[5])) << c.user;
    } else {
      EXPECT_NE(col(b, col_state), "park") << c.user;
      EXPECT_EQ(stand_ins("starcode_call::start").size(), 1u) << c.user;
    }
  }
}

TEST_F(transfer, refused_refers_change_nothing) {
  int lone = party("lone@h#1", "", ext[3], "<sip:203@d1.example>",
                   "<sip:209@d1.example>");
  int trunk_call = party("tr@h#1", "", 0, "<sip:+12125550100@t.example>",
                         "<sip:202@d1.example>");
  calls.set(trunk_call, col_trunk, str(t1, 1), false, false);
  int trunk_peer = party("tp@h#1", "tr@h#1", ext[2], "<sip:x@t.example>",
                         "<sip:202@d1.example>");
  struct {
    const char* name;
    const char* key;
    const char* refer_to;
    std::string log;
    int level;
  } cases[] = {
      {"no row", "gone@h#1", "<sip:203@d1.example>",
       "Refer: Call gone@h#1 not found", 1},
      {"no remaining party", "lone@h#1", "<sip:204@d1.example>",
       "REFER without existing call", 4},
      {"empty", "a@h#1", "", "Refer: No target in ", 4},
      {"empty brackets", "a@h#1", "<>", "Refer: No target in <>", 4},
      {"garbage", "a@h#1", "garbage", "Refer: No target in garbage", 4},
      {"trunk may not redirect", "tr@h#1", "<sip:203@d1.example>",
       "REFER without a valid extension is not accepted on trunk " +
           std::to_string(t1) + " 0",
       5},
  };
  for (const auto& c : cases) {
    int rows = calls.row_count();
    auto sent = refer(c.key, c.refer_to);
    EXPECT_TRUE(sent.empty()) << c.name;
    EXPECT_EQ(calls.row_count(), rows) << c.name;
    EXPECT_TRUE(logged_at(c.log, c.level)) << c.name;
    EXPECT_TRUE(records.empty()) << c.name;
  }
  EXPECT_EQ(col(b, col_reference), "a@h#1");
  EXPECT_EQ(col(trunk_peer, col_reference), "tr@h#1");
  EXPECT_TRUE(calls.row_exists(lone));

  // The trunk that may redirect routes the call as its charged account's.
  trunks.set(t1, col_redirect, str("true"), false, false);
  calls.set(trunk_peer, col_rc, str(ext[4], 1), false, false);
  refer("tr@h#1", "<sip:203@d1.example>");
  EXPECT_FALSE(calls.row_exists(trunk_call));
  EXPECT_EQ(stand_ins("attendant::start").size(), 1u);
}

struct attended : transfer {
  int r = 0, q = 0;  // call 2: 201 (a2@h#1) called 203 (c@h#1)
  void second_call(const char* state) {
    r = party("a2@h#1", "", ext[1], "<sip:201@d1.example>",
              "<sip:203@d1.example>", state);
    q = party("c@h#1", "a2@h#1", ext[3], "<sip:201@d1.example>",
              "\"Carol\" <sip:203@d1.example>");
  }
};

TEST_F(attended, joins_the_two_remaining_parties) {
  second_call("connected");
  // Call 2 is named by its Call-ID, blanks around it and tags in any order.
  auto sent = refer("a@h#1",
                    "<sip:203@d1.example?Replaces=%20a2@h%09%3Bfrom-tag%3Dy%3B"
                    "to-tag%3Dx>");
  EXPECT_EQ(records.size(), 2u);
  EXPECT_FALSE(calls.row_exists(a));
  EXPECT_FALSE(calls.row_exists(r));
  EXPECT_EQ(col(q, col_reference), "b@h#1");
  EXPECT_EQ(col(b, col_reference), "");
  EXPECT_EQ(col(b, col_from), "<sip:202@d1.example>");
  EXPECT_EQ(col(b, col_st), "dt");
  std::vector<std::string> order = names(sent);
  auto at = [&](const std::string& what) {
    for (size_t i = 0; i < order.size(); i++)
      if (order[i] == what) return int(i);
    return -1;
  };
  EXPECT_GE(at("ConnectCalls b@h#1"), 0);
  EXPECT_GE(at("SetDialogState a@h#1"), 0);
  int cid = at("SetDialogCID c@h#1"), reinvite = at("SendReinvite c@h#1");
  ASSERT_GE(cid, 0);
  ASSERT_GT(reinvite, cid);
  EXPECT_EQ(sent[cid].child("From"), "<sip:202@d1.example>");
  EXPECT_EQ(sent[cid].child("To"), "\"Carol\" <sip:203@d1.example>");
  EXPECT_EQ(sent[cid].child("Only"), "true");
  EXPECT_EQ(sent[reinvite].child("From"), "<sip:202@d1.example>");
  EXPECT_EQ(at("MoveIVR "), -1);
}

TEST_F(attended, target_still_ringing) {
  second_call("alerting");
  calls.set(r, col_id, str("a2@h"), false, false);
  calls.set(q, col_reference, str("a2@h"), false, false);
  int q2 = party("c@h#2", "a2@h", ext[3], "<sip:201@d1.example>",
                 "<sip:203@d1.example>");
  auto sent = refer("a@h#1", "<sip:203@d1.example?Replaces=a2%40h>");
  EXPECT_EQ(col(q, col_reference), "b@h#1");
  EXPECT_EQ(col(q2, col_reference), "b@h#1");
  bool moved = false;
  for (const bus_command& c : sent) {
    if (c.name == "MoveIVR") {
      moved = true;
      EXPECT_EQ(c.child("From"), "a2@h");
      EXPECT_EQ(c.child("To"), "b@h#1");
    }
    // The join answers nobody.
    if (c.name == "SetDialogState")
      EXPECT_NE(c.child("StateCode"), "200") << c.child("CallID");
  }
  EXPECT_TRUE(moved);
  EXPECT_EQ(col(b, col_st), "dr");
}

TEST_F(attended, replaces_that_names_no_own_call_is_a_blind_transfer) {
  // D's (204) call
  int d =
      party("d@h", "", ext[4], "<sip:204@d1.example>", "<sip:205@d1.example>");
  int d_peer = party("e@h#1", "d@h", ext[5], "<sip:204@d1.example>",
                     "<sip:205@d1.example>");
  for (const char* id : {"nothing@h", "d@h"}) {
    calls.clear();
    a = party("a@h#1", "", ext[1], "<sip:201@d1.example>",
              "<sip:202@d1.example>");
    b = party("b@h#1", "a@h#1", ext[2], "<sip:201@d1.example>",
              "<sip:202@d1.example>");
    d = party("d@h", "", ext[4], "<sip:204@d1.example>",
              "<sip:205@d1.example>");
    d_peer = party("e@h#1", "d@h", ext[5], "<sip:204@d1.example>",
                   "<sip:205@d1.example>");
    std::string to =
        std::string("<sip:203@d1.example?Replaces=") + id + "%3Bto-tag%3Dx>";
    refer("a@h#1", to.c_str());
    EXPECT_TRUE(
        logged_at(std::string("Replaces: Call-ID ") + id + " not found", 5))
        << id;
    EXPECT_EQ(stand_ins("attendant::start").size(), 1u) << id;
    EXPECT_TRUE(calls.row_exists(d)) << id;
    EXPECT_EQ(col(d_peer, col_reference), "d@h") << id;
  }
}

TEST_F(attended, replaced_call_without_partner_is_taken_over) {
  int r_alone =
      party("a2@h", "", ext[1], "<sip:201@d1.example>", "<sip:203@d1.example>");
  auto sent = refer("a@h#1", "<sip:203@d1.example?Replaces=a2%40h>");
  EXPECT_FALSE(calls.row_exists(a));
  EXPECT_FALSE(calls.row_exists(r_alone));
  bool moved = false;
  for (const bus_command& c : sent)
    moved |= c.name == "MoveIVR" && c.child("From") == "a2@h" &&
             c.child("To") == "b@h#1";
  EXPECT_TRUE(moved);
}

TEST(log_safe_text, control_bytes_are_escaped) {
  EXPECT_EQ(std::string(log_safe_text(str("20\r\nX-Evil: 1")).c_str()),
            "20%0D%0AX-Evil: 1");
  EXPECT_EQ(std::string(log_safe_text(str("a\tb\x7f")).c_str()), "a%09b%7F");
}

}  // namespace
