// Call park, its reminder, retrieval, directed and undirected pickup and
// the intercept modes, on calls rows and the bus commands they send.
#include <cstring>
#include <string>
#include <vector>

#include "../callcontrol/leg_fixture.h"
#include "bus/dispatch.h"
#include "callcontrol/calls.h"
#include "callcontrol/dialog_event_messages.h"
#include "callcontrol/routing.h"
#include "callcontrol/transfer.h"
#include "config/schema.h"
#include "features/entries.h"
#include "features/pickup.h"
#include "services/entries.h"

namespace {

struct ParkPickup : leg_fixture {
  soap_route saved[ctrl_soap_route_count];
  int orbit1 = 0, orbit2 = 0, far_account = 0;
  void SetUp() override {
    leg_fixture::SetUp();
    fill_service_entries();
    fill_feature_entries();
    std::memcpy(saved, ctrl_soap_routes, sizeof saved);
    set_dialog_event_handlers();
    orbit1 = add_extension(d1, "701");
    orbit2 = add_extension(d1, "702");
    far_account = add_extension(d2, "201");
  }
  void TearDown() override {
    std::memcpy(ctrl_soap_routes, saved, sizeof saved);
    leg_fixture::TearDown();
  }
  // A talking pair: the caller's primary leg from outside and the leg of
  // the extension that answered it.
  int talking(const char* primary, const char* leg_key, int extension) {
    int p = leg(primary, "", 0, d1);
    calls.set(p, col_state, str("connected"), false, false);
    int l = leg(leg_key, primary, extension, d1);
    calls.set(l, col_state, str("connected"), false, false);
    return p;
  }
  int parked(const char* key, int orbit) {
    int r = leg(key, "", 0, d1);
    calls.set(r, col_state, str("park"), false, false);
    calls.set(r, col_ivr_user, str(orbit, 1), false, false);
    return r;
  }
  bool ended(const std::vector<bus_command>& sent, const std::string& key,
             const char* code = "487") {
    for (const auto& m : sent)
      if (m.name == "SetDialogState" && m.child("CallID") == key &&
          m.child("StateCode") == code)
        return true;
    return false;
  }
  std::vector<bus_command> named(const std::vector<bus_command>& sent,
                                 const char* name) {
    std::vector<bus_command> out;
    for (const auto& m : sent)
      if (m.name == name) out.push_back(m);
    return out;
  }
};

TEST_F(ParkPickup, ParkChoosesTheOrbit) {
  struct {
    const char* orbits;
    const char* name;
    int busy;      // 1: 701 holds a call, 2: both hold one, 3: 701 named
    int expected;  // 0 none, 1 orbit1, 2 orbit2, 3 the extension itself
    const char* log;
  } cases[] = {
      {"701 702", "", 1, 2, ""},
      {" 701\t702\r\n", "", 2, 0,
       "The call of user 201 cannot be parked as there was no free orbit "
       "available in 701\\t702"},
      {"", "701", 3, 1, "Parking call on orbit 701"},
      {"701 702", "701", 3, 1, "Parking call on orbit 701"},
      {"", "", 0, 3, ""},
      {"100 702", "", 0, 2, ""},  // the attendant is no orbit
  };
  for (const auto& c : cases) {
    calls.clear();
    bus.clear();
    forget_log();
    set_extension(ext[1], col_orbits, c.orbits);
    if (c.busy) parked("old1#9", orbit1);
    if (c.busy == 2) parked("old2#9", orbit2);
    int p = talking("p#1", "l#2", ext[1]);
    int orbit = park_call(ext[1], 0, str(c.name));
    auto sent = bus.drain();
    int want = c.expected == 1   ? orbit1
               : c.expected == 2 ? orbit2
               : c.expected == 3 ? ext[1]
                                 : 0;
    EXPECT_EQ(orbit, want) << c.orbits << "/" << c.name;
    if (*c.log) EXPECT_TRUE(logged(c.log)) << c.log;
    if (!want) {
      EXPECT_EQ(col(p, col_state), "connected");
      EXPECT_TRUE(calls.row_exists(call_find(str("l#2"))));
      EXPECT_TRUE(sent.empty());
      continue;
    }
    EXPECT_TRUE(ended(sent, "l#2")) << c.orbits;
    EXPECT_FALSE(call_find(str("l#2")));
    EXPECT_EQ(col(p, col_state), "park");
    EXPECT_EQ(col(p, col_ivr_user), std::to_string(want));
    EXPECT_EQ(col(p, col_type), "");
    EXPECT_EQ(col(p, col_reference), "");
    // The parked party hears the domain's music, as one parked by REFER
    // does; nothing else goes to it and no reminder is set.
    int music = 0;
    for (const auto& m : sent) {
      if (m.child("CallID") != "p#1") continue;
      EXPECT_EQ(m.name, "SetMohFile");
      EXPECT_EQ(m.child("MOHDestination"), "65536");
      EXPECT_EQ(m.child("MOHDelta"), "4");
      ++music;
    }
    EXPECT_EQ(music, 1) << c.orbits << "/" << c.name;
  }
}

TEST_F(ParkPickup, ParkWithoutAMatchingCall) {
  EXPECT_EQ(park_call(ext[1], 0, str()), 0);
  EXPECT_TRUE(logged("Could not find call of user 201 that should be parked"));
  // The extension's only call is excluded: nothing to park either.
  int own = leg("own#1", "", ext[1], d1);
  forget_log();
  EXPECT_EQ(park_call(ext[1], own, str()), 0);
  EXPECT_TRUE(logged("Could not find call of user 201 that should be parked"));
  // A call of 201 whose other side is nobody's.
  forget_log();
  EXPECT_EQ(park_call(ext[1], 0, str()), 0);
  EXPECT_TRUE(logged("The call of user 201 cannot be parked"));
  // Neither side is 201's own (a leg of 201 whose row was taken over).
  calls.clear();
  int p = leg("p#1", "", ext[2], d1);
  int l = leg("l#2", "p#1", ext[3], d1);
  (void)p;
  int split_own = 0, split_other = 0;
  forget_log();
  split_call_pair(ext[1], l, split_own, split_other);
  EXPECT_EQ(split_own, 0);
  EXPECT_EQ(split_other, 0);
  EXPECT_TRUE(logged("Could not find a call that matches extension 201"));
}

TEST_F(ParkPickup, ParkReminderTimer) {
  struct {
    const char* seconds;
    const char* expires;  // empty: no timer
  } cases[] = {{"30", "30000"}, {"x", ""},
               {"", ""},        {"99999999999", "86400000"},
               {"-5", "0"},     {" 7 ", "7000"}};
  for (const auto& c : cases) {
    calls.clear();
    bus.clear();
    domains.set(d1, col_park_reminder, str(c.seconds), false, false);
    talking("p#1", "l#2", ext[1]);
    ASSERT_EQ(park_call(ext[1], 0, str()), ext[1]);
    auto timers = named(bus.drain(), "SetDialogTimeout");
    if (!*c.expires) {
      EXPECT_TRUE(timers.empty()) << c.seconds;
      continue;
    }
    ASSERT_EQ(timers.size(), 1u) << c.seconds;
    EXPECT_EQ(timers[0].child("CallID"), "p#1");
    EXPECT_EQ(timers[0].child("Expires"), c.expires) << c.seconds;
    EXPECT_EQ(timers[0].child("Arg1"), "park_reminder");
    EXPECT_EQ(timers[0].child("Arg2"), std::to_string(ext[1]));
  }
}

TEST_F(ParkPickup, ReminderRingsTheParkerOrRetries) {
  // 202 has two phones: the attendant rings them.
  for (int r : {1, 2})
    registrations.set(r, col_tuser, str(ext[2], 1), false, false);
  int p = parked("p#1", orbit1);
  calls.set(p, col_from, str("<sip:+12125550100@d1.example>"), false, false);
  calls.set(p, col_to, str("<sip:701@d1.example>"), false, false);
  auto sent = bus.timer("p#1", "park_reminder", std::to_string(ext[2]));
  EXPECT_TRUE(logged("Park reminder for call p#1"));
  EXPECT_EQ(col(p, col_type), "attendant");
  EXPECT_EQ(named(sent, "StartDialog").size(), 2u);

  // 203 has no phone: retried in 20 s with the same parker.
  calls.clear();
  bus.clear();
  parked("q#1", orbit1);
  auto timers = named(bus.timer("q#1", "park_reminder", std::to_string(ext[3])),
                      "SetDialogTimeout");
  EXPECT_TRUE(logged("Park reminder for call q#1 failed, retry in 20 seconds"));
  ASSERT_EQ(timers.size(), 1u);
  EXPECT_EQ(timers[0].child("Expires"), "20000");
  EXPECT_EQ(timers[0].child("Arg2"), std::to_string(ext[3]));

  // Retrieved meanwhile: the call talks, the timer does nothing.
  calls.clear();
  bus.clear();
  forget_log();
  int r = parked("r#1", orbit1);
  calls.set(r, col_state, str("connected"), false, false);
  EXPECT_TRUE(
      bus.timer("r#1", "park_reminder", std::to_string(ext[2])).empty());
  EXPECT_FALSE(logged("Park reminder for call r#1"));
}

TEST_F(ParkPickup, FindParkedCall) {
  int on_self = parked("self#1", ext[1]);
  int on_701 = parked("a#1", orbit1);
  int on_702 = parked("b#1", orbit2);
  int elsewhere = parked("far#1", far_account);
  calls.set(elsewhere, col_domain, str(d2, 1), false, false);
  EXPECT_EQ(find_parked_call(ext[1], 0, str()), on_self);
  // Nothing on 202 itself: any call parked in the domain.
  EXPECT_EQ(find_parked_call(ext[2], 0, str()), on_self);
  set_extension(ext[2], col_orbits, "nobody 702 701");
  EXPECT_EQ(find_parked_call(ext[2], 0, str()), on_702);
  EXPECT_EQ(find_parked_call(ext[2], 0, str("701")), on_701);
  EXPECT_EQ(find_parked_call(ext[2], 0, str("no such")), 0);
  EXPECT_EQ(find_parked_call(far_account, 0, str()), elsewhere);

  // A named account without a parked call: an IVR-node call of it.
  int node = add_account(d1, t_ivrnodes, "600", 1);
  int node_call = leg("ivr#1", "", 0, d1);
  calls.set(node_call, col_type, str("ivrnode"), false, false);
  calls.set(node_call, col_ivr_user, str(node, 1), false, false);
  EXPECT_EQ(find_parked_call(ext[2], 0, str("600")), node_call);

  // Two calls on one orbit: one is retrieved, the other stays.
  calls.clear();
  int first = parked("x#1", orbit1);
  int second = parked("y#1", orbit1);
  int caller = leg("c#1", "", ext[3], d1);
  domains.set(d1, col_code_retrieve, str("*7"), false, false);
  route_orbit_code(caller, ext[3], d1, str("*7701"));
  int taken = call_find(str(col(caller, col_reference).c_str()));
  EXPECT_TRUE(taken == first || taken == second);
  int left = taken == first ? second : first;
  EXPECT_EQ(col(taken, col_state), "connected");
  EXPECT_EQ(col(left, col_state), "park");
}

TEST_F(ParkPickup, DirectedPickupByTargetType) {
  int hunt = add_account(d1, t_hunts, "300", 1);
  int queue = add_account(d1, t_acds, "400", 1);
  int node = add_account(d1, t_ivrnodes, "600", 1);
  int picker = leg("pick#1", "", ext[3], d1);
  auto call = [&](const char* key, const char* type, int service,
                  const char* state, const char* start = "") {
    int r = leg(key, "", 0, d1);
    calls.set(r, col_type, str(type), false, false);
    calls.set(r, col_ivr_user, str(service, 1), false, false);
    calls.set(r, col_ivr_state, str(state), false, false);
    calls.set(r, col_start, str(start), false, false);
    return r;
  };
  // An extension: only the primary of a leg ringing for an attendant call.
  int own_call = leg("own#1", "", ext[2], d1);  // 202 placed it itself
  (void)own_call;
  int att = call("att#1", "attendant", 0, "connected");
  leg("att#2", "att#1", ext[2], d1);
  EXPECT_EQ(directed_pickup(ext[3], picker, str("202")), 0);
  calls.set(att, col_ivr_state, str("ringing"), false, false);
  EXPECT_EQ(directed_pickup(ext[3], picker, str("202")), att);

  int h1 = call("h#1", "hunt", hunt, "connected");
  EXPECT_EQ(directed_pickup(ext[3], picker, str("300")), 0);
  int h2 = call("h#2", "hunt", hunt, "stage2");
  EXPECT_EQ(directed_pickup(ext[3], picker, str("300")), h2);
  (void)h1;

  // A queue: ringing, else next, else the earliest waiting caller to the
  // millisecond, the lower row on a tie.
  int w1 = call("w#1", "acd", queue, "waiting", "100.500");
  int w2 = call("w#2", "acd", queue, "waiting", "100.200");
  int w3 = call("w#3", "acd", queue, "waiting", "100.200");
  (void)w1;
  (void)w3;
  EXPECT_EQ(directed_pickup(ext[3], picker, str("400")), w2);
  int next = call("n#1", "acd", queue, "next");
  EXPECT_EQ(directed_pickup(ext[3], picker, str("400")), next);
  int ringing = call("r#1", "acd", queue, "ringing");
  EXPECT_EQ(directed_pickup(ext[3], picker, str("400")), ringing);

  EXPECT_EQ(directed_pickup(ext[3], picker, str("600")), 0);
  int n = call("i#1", "ivrnode", node, "");
  EXPECT_EQ(directed_pickup(ext[3], picker, str("600")), n);

  forget_log();
  EXPECT_EQ(directed_pickup(ext[3], picker, str("100")), 0);
  EXPECT_TRUE(logged(
      "Cannot perform directed pick up for account 100 with type attendants"));
  EXPECT_EQ(directed_pickup(ext[3], picker, str("nobody")), 0);
  EXPECT_TRUE(
      logged("Cannot perform directed pick up for account nobody with type "));
  // The other domain's 201 is not reached by name.
  EXPECT_EQ(directed_pickup(ext[3], picker, str("../201")), 0);

  // 202 admits only 201 to watch it.
  set_extension(ext[2], col_first_name, "");
  users.set(ext[2], col_dialog_subscribe, str("201"), false, false);
  forget_log();
  EXPECT_EQ(directed_pickup(ext[3], picker, str("202")), 0);
  EXPECT_TRUE(logged("User 203 has not permission to pick up a call from 202"));
  EXPECT_EQ(directed_pickup(ext[1], picker, str("202")), att);
}

TEST_F(ParkPickup, UndirectedPickup) {
  int hunt = add_account(d1, t_hunts, "300", 1);
  int queue = add_account(d1, t_acds, "400", 1);
  int picker = leg("pick#1", "", ext[3], d1);
  auto call = [&](const char* key, const char* type, int service,
                  const char* state, int domain) {
    int r = leg(key, "", 0, domain);
    calls.set(r, col_type, str(type), false, false);
    calls.set(r, col_ivr_user, str(service, 1), false, false);
    calls.set(r, col_ivr_state, str(state), false, false);
    return r;
  };
  // Another domain's ringing call is never found.
  call("far#1", "hunt", hunt, "stage1", d2);
  EXPECT_EQ(undirected_pickup(ext[3], picker), 0);
  EXPECT_TRUE(logged("Undirected call pickup failed"));
  int waiting = call("w#1", "acd", queue, "waiting", d1);
  EXPECT_EQ(undirected_pickup(ext[3], picker), waiting);
  int next = call("n#1", "acd", queue, "next", d1);
  EXPECT_EQ(undirected_pickup(ext[3], picker), next);
  int ringing = call("r#1", "acd", queue, "ringing", d1);
  EXPECT_EQ(undirected_pickup(ext[3], picker), ringing);
  int att = call("a#1", "attendant", 0, "ringing", d1);
  EXPECT_EQ(undirected_pickup(ext[3], picker), att);
  call("h#1", "hunt", hunt, "connected", d1);
  EXPECT_EQ(undirected_pickup(ext[3], picker), att);
  int h2 = call("h#2", "hunt", hunt, "stage1", d1);
  EXPECT_EQ(undirected_pickup(ext[3], picker), h2);

  // A pickups list is walked in order and never widens to the domain.
  leg("l#1", "a#1", ext[2], d1);
  set_extension(ext[3], col_pickups, "204 202");
  EXPECT_EQ(undirected_pickup(ext[3], picker), att);
  set_extension(ext[3], col_pickups, "204");
  forget_log();
  EXPECT_EQ(undirected_pickup(ext[3], picker), 0);
  EXPECT_TRUE(logged("Undirected call pickup failed"));
}

TEST_F(ParkPickup, PickupCodeJoinsTheCallAndEndsItsRinging) {
  domains.set(d1, col_code_pickup, str("*8"), false, false);
  int att = leg("a#1", "", 0, d1);
  calls.set(att, col_type, str("attendant"), false, false);
  calls.set(att, col_ivr_state, str("ringing"), false, false);
  int ring = leg("l#1", "a#1", ext[2], d1);
  int picker = leg("pick#1", "", ext[3], d1);
  route_orbit_code(picker, ext[3], d1, str("*8202"));
  auto sent = bus.drain();
  EXPECT_TRUE(ended(sent, "l#1"));
  EXPECT_FALSE(calls.row_exists(ring));
  EXPECT_EQ(col(picker, col_reference), "a#1");
  EXPECT_EQ(col(att, col_state), "connected");
  EXPECT_FALSE(named(sent, "ConnectCalls").empty());
}

TEST_F(ParkPickup, InterceptModes) {
  struct {
    const char* mode;
    std::vector<std::string> expected;  // name and CallID, Add of each
  } cases[] = {
      {"barge",
       {"SetDialogState i#3 audio_moh/dingdong.wav false", "SetPlayfile t#1 ",
        "SetPlayfile o#2 ", "ChangeRTPDest i#3 t#1", "ChangeRTPDest i#3 o#2",
        "ChangeRTPDest t#1 i#3", "ChangeRTPDest o#2 i#3"}},
      {"teach",
       {"SetDialogState i#3  false", "ChangeRTPDest i#3 t#1",
        "ChangeRTPDest t#1 i#3", "ChangeRTPDest o#2 i#3"}},
      {"listen", {"SetDialogState i#3  true", "SetListener t#1 i#3"}},
  };
  for (const auto& c : cases) {
    calls.clear();
    bus.clear();
    int target = leg("t#1", "", ext[1], d1);
    leg("o#2", "t#1", ext[2], d1);
    int own = leg("i#3", "", ext[3], d1);
    ASSERT_TRUE(intercept_call(target, own, str(c.mode))) << c.mode;
    std::vector<std::string> got;
    for (const auto& m : bus.drain()) {
      std::string line = m.name + " " + m.child("CallID") + " ";
      if (m.name == "SetDialogState") {
        EXPECT_EQ(m.child("StateCode"), "200");
        line += m.child("PlayFile") + " " + m.child("AnalyseDTMF");
      } else if (m.name == "SetPlayfile") {
        EXPECT_EQ(m.child("PlayFile"), "audio_moh/dingdong.wav");
      } else {
        line += m.child("Add");
      }
      got.push_back(line);
    }
    EXPECT_EQ(got, c.expected) << c.mode;
    EXPECT_EQ(col(own, col_tap), c.mode);
    EXPECT_EQ(col(own, col_listener),
              std::string(c.mode) == "listen" ? "t#1" : "");
  }
  // The target is a leg: its primary is the other side.
  calls.clear();
  bus.clear();
  leg("p#1", "", 0, d1);
  int target = leg("t#1", "p#1", ext[1], d1);
  int own = leg("i#3", "", ext[3], d1);
  ASSERT_TRUE(intercept_call(target, own, str("teach")));
  auto moves = named(bus.drain(), "ChangeRTPDest");
  ASSERT_EQ(moves.size(), 3u);
  EXPECT_EQ(moves[2].child("CallID"), "p#1");
}

TEST_F(ParkPickup, InterceptNeedsExactlyOneOtherLeg) {
  int target = leg("t#1", "", 0, d1);
  int own = leg("i#3", "", ext[3], d1);
  EXPECT_FALSE(intercept_call(target, own, str("barge")));
  EXPECT_TRUE(
      logged("Cannot intercept call because there are 0 other call legs"));
  leg("r#1", "t#1", ext[1], d1);
  leg("r#2", "t#1", ext[2], d1);
  EXPECT_FALSE(intercept_call(target, own, str("barge")));
  EXPECT_TRUE(
      logged("Cannot intercept call because there are 2 other call legs"));
  EXPECT_TRUE(bus.drain().empty());
  EXPECT_EQ(col(own, col_tap), "");
}

// A call parked by a phone's REFER is what the retrieval finds and what
// the reminder rings the parker about: 201 (two phones) refers 202's call
// to the park code, alone or with the orbit 701.
TEST_F(ParkPickup, ParkedByReferIsRetrievedAndReminded) {
  for (int r : {1, 2})
    registrations.set(r, col_tuser, str(ext[1], 1), false, false);
  domains.set(d1, col_code_park, str("*85"), false, false);
  domains.set(d1, col_park_reminder, str("3"), false, false);
  struct {
    const char* refer_to;
    const char* orbit;  // as the retriever names it
    int parked_on;
  } cases[] = {{"<sip:*85@d1.example>", "", ext[1]},
               {"<sip:*85701@d1.example>", "701", orbit1}};
  for (const auto& c : cases) {
    calls.clear();
    bus.clear();
    int a = leg("a@h#1", "", ext[1], d1);
    calls.set(a, col_state, str("connected"), false, false);
    calls.set(a, col_from, str("<sip:201@d1.example>"), false, false);
    calls.set(a, col_to, str("<sip:202@d1.example>"), false, false);
    int b = leg("b@h#1", "a@h#1", ext[2], d1);
    calls.set(b, col_from, str("<sip:201@d1.example>"), false, false);
    calls.set(b, col_to, str("<sip:202@d1.example>"), false, false);
    refer_info info;
    info.call_id = str("a@h#1");
    info.refer_to = str(c.refer_to);
    handle_refer(info);
    auto timers = named(bus.drain(), "SetDialogTimeout");
    ASSERT_EQ(col(b, col_state), "park") << c.refer_to;
    EXPECT_EQ(col(b, col_ivr_user), std::to_string(c.parked_on)) << c.refer_to;
    EXPECT_EQ(find_parked_call(ext[3], 0, str(c.orbit)), b) << c.refer_to;
    EXPECT_EQ(find_parked_call(ext[3], 0, str("702")), 0) << c.refer_to;

    ASSERT_EQ(timers.size(), 1u) << c.refer_to;
    EXPECT_EQ(timers[0].child("Arg1"), "park_reminder");
    forget_log();
    auto sent =
        bus.timer("b@h#1", timers[0].child("Arg1"), timers[0].child("Arg2"));
    EXPECT_TRUE(logged("Park reminder for call b@h#1")) << c.refer_to;
    EXPECT_EQ(named(sent, "StartDialog").size(), 2u) << c.refer_to;
  }
}

}  // namespace
