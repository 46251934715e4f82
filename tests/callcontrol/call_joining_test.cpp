// Joining legs: the commands the core gets, in order, and how the rows are
// linked afterwards.
#include "callcontrol/call_joining.h"

#include "call_fixture.h"
#include "foundation/constants.h"

namespace {

using lines = std::vector<std::string>;

// Joins legs with connect_calls, call_answered, pickup_call, replace_call and call_take_over, and
// checks the exact commands the core is sent and the rows afterwards. Rows are linked by key: a
// secondary leg's reference holds the id of its primary, and the primary carries the connected
// state. The first four share one join, which stops the music on both legs, answers them if asked
// to and sends ConnectCalls with the second leg first. call_take_over sends MoveIVR instead and
// connects nothing.
struct CallJoining : call_fixture {
  int domain = 0;
  void SetUp() override {
    call_fixture::SetUp();
    domain = add_domain("example.org");
  }
  std::vector<std::string> lines_of(const std::string& prefix) {
    return lines_starting(prefix);
  }
};

TEST_F(CallJoining, ConnectStopsMusicAnswersAndJoinsSecondFirst) {
  // Without a record code the analyse flag goes to the answer of the first leg. With *1 in the
  // domain the flag of a leg follows its extension instead: in the third case b#2 has one and gets
  // true, while a#1 gets false although analyse is true. With answer false no dialog state is
  // sent, so the flag has nowhere to appear.
  struct {
    bool answer, analyse;
    const char* record_start;
    bool first_extension, second_extension;
    lines expected;
  } cases[] = {
      {true,
       true,
       "",
       false,
       false,
       {music_off("b#2"), music_off("a#1"), answer("b#2", false),
        answer("a#1", true), connect("b#2", "a#1")}},
      {false,
       true,
       "",
       true,
       true,
       {music_off("b#2"), music_off("a#1"), connect("b#2", "a#1")}},
      // A recording code in the first leg's domain: the core watches the
      // extensions' legs, whatever the analyse flag says.
      {true,
       true,
       "*1",
       false,
       true,
       {music_off("b#2"), music_off("a#1"), answer("b#2", true),
        answer("a#1", false), connect("b#2", "a#1")}},
      {true,
       false,
       "*1",
       true,
       false,
       {music_off("b#2"), music_off("a#1"), answer("b#2", false),
        answer("a#1", true), connect("b#2", "a#1")}},
  };
  for (const auto& c : cases) {
    calls.clear();
    domains.set(domain, col_record_start, str(c.record_start), false, false);
    int extension = add_extension(domain);
    // 1 is the domain row made in SetUp, the first in an empty table. b#2 has no domain, so the
    // record code has to come from the first leg.
    int a = add_call("a#1", {{&col_domain, "1"}});
    int b = add_call("b#2");
    if (c.first_extension)
      calls.set(a, col_extension, str(extension, 1), false, false);
    if (c.second_extension)
      calls.set(b, col_extension, str(extension, 1), false, false);
    connect_calls(str("a#1"), str("b#2"), c.answer, c.analyse);
    EXPECT_EQ(commands(), c.expected) << c.record_start << c.analyse;
  }
}

TEST_F(CallJoining, AnsweredForkEndsTheOthersAndJoinsThePrimary) {
  int extension = add_extension(domain);
  // A call-return number is noted for the extension whose leg answers below; answering has to
  // clear it.
  extensions.set(users.get(extension, col_id).to_int(), col_call_return,
                 str("<sip:300@example.org>"), false, false);
  int primary = add_call("p#1", {{&col_state, "alerting"}});
  int first = add_call("f1#1", {{&col_reference, "p#1"}});
  // The answering fork lies between two others, so both an earlier and a later row have to be
  // found and ended.
  int second = add_call("f2#2", {{&col_reference, "p#1"}});
  int third = add_call("f3#3", {{&col_reference, "p#1"}});
  calls.set(second, col_extension, str(extension, 1), false, false);

  call_answered(primary, str("p#1"), second, str("f2#2"), false);

  // The primary's timeout is cleared first, then the losing forks end with 1487, where
  // hangup_call_tree uses 487. Only then comes the join, with f2#2 as its second leg and so
  // leading each pair.
  EXPECT_EQ(commands(),
            (lines{"ClearDialogTimeout CallID=p#1",
                   dialog_state("f1#1", 1487, "Request Terminated"),
                   dialog_state("f3#3", 1487, "Request Terminated"),
                   music_off("f2#2"), music_off("p#1"), answer("f2#2"),
                   answer("p#1"), connect("f2#2", "p#1")}));
  EXPECT_EQ(get(primary, col_state), "connected");
  EXPECT_FALSE(calls.row_exists(first));
  EXPECT_FALSE(calls.row_exists(third));
  EXPECT_TRUE(calls.row_exists(second));
  EXPECT_EQ(extension_setting(extension, col_call_return), "");
}

TEST_F(CallJoining, PickupMakesThePickedLegTheConnectedPrimary) {
  // The first refresh of the service account is the state change's; the
  // group services get a second one after they were told.
  const std::string group_lamps = "Stand-in notify_dialog_state: 9 0";
  struct {
    const char* type;
    lines told;              // the service lines, by their prefixes below
    lines service_commands;  // what the service sent after the join
  } cases[] = {
      {"acd",
       {group_lamps, "Stand-in acd::on_connected: q#2 p#1 200", group_lamps},
       {}},
      {"hunt",
       {group_lamps, "Stand-in hunt_group::on_connected: q#2 p#1 200",
        group_lamps},
       {}},
      {"attendant",
       {group_lamps, "Stand-in attendant::on_leg_connected: q#2 p#1 200"},
       {}},
      {"mailbox", {group_lamps}, {}},
  };
  for (const auto& c : cases) {
    calls.clear();
    int picking = add_call("p#1", {{&col_type, "attendant"}});
    // ivr_user 9 is the account named in the expected lamp lines; no users row of that number is
    // made here.
    int picked = add_call("q#2", {{&col_type, c.type},
                                  {&col_reference, "old#0"},
                                  {&col_ivr_user, "9"},
                                  {&col_from, "<sip:201@example.org>"},
                                  {&col_to, "<sip:300@example.org>"}});
    clear_log();
    pickup_call(picking, picked);
    // The music is switched off twice per leg: once ahead of the join and once by the join itself,
    // which has q#2 as first leg and p#1 as second.
    lines expected = {music_off("p#1"),     music_off("q#2"), music_off("p#1"),
                      music_off("q#2"),     answer("p#1"),    answer("q#2"),
                      connect("p#1", "q#2")};
    expected.insert(expected.end(), c.service_commands.begin(),
                    c.service_commands.end());
    // From and To are those of the picked leg, swapped: it ran from 201 to 300, so the picking
    // phone is told 300 as From and 201 as To.
    expected.push_back(
        "SetDialogCID CallID=p#1 From=<sip:300@example.org> "
        "To=<sip:201@example.org> Only=false");
    EXPECT_EQ(commands(), expected) << c.type;
    // The roles turn round: the picked leg loses its reference to old#0 and becomes the primary,
    // while the picking leg now refers to it and gives up its own service type.
    EXPECT_EQ(get(picking, col_reference), "q#2");
    EXPECT_EQ(get(picking, col_type), "");
    EXPECT_EQ(get(picked, col_reference), "");
    EXPECT_EQ(get(picked, col_state), "connected");
    lines told;
    for (const std::string& l : log_lines())
      for (const char* prefix :
           {"Stand-in acd::", "Stand-in hunt_group::", "Stand-in attendant::",
            "Stand-in notify_dialog_state: 9 "})
        if (l.rfind(prefix, 0) == 0) told.push_back(l);
    EXPECT_EQ(told, c.told) << c.type;
  }
}

TEST_F(CallJoining, ReplacingAPrimaryLegInheritsTheCall) {
  int old_leg = add_call("o#1", {{&col_type, "attendant"},
                                 {&col_ivr_state, "ringing"},
                                 {&col_ivr_var6, "v6"},
                                 {&col_start, "now"},
                                 {&col_dt, "1200"},
                                 {&col_ivr_user, "4"},
                                 {&col_from, "<sip:201@example.org>"},
                                 {&col_to, "<sip:300@example.org>"},
                                 {&col_rec, "r.wav"}});
  calls.set(old_leg, col_start, time_ms_to_text(time_ms_now()), false, false);
  int partner = add_call("s#2", {{&col_reference, "o#1"}});
  int new_leg = add_call("n#3", {{&col_reference, "x#9"}});

  replace_call(old_leg, new_leg, true);

  EXPECT_EQ(
      commands(),
      (lines{dialog_state("o#1", 487, "Request Terminated"), music_off("s#2"),
             music_off("n#3"), music_off("n#3"), music_off("s#2"),
             answer("n#3"), answer("s#2"), connect("n#3", "s#2")}));
  EXPECT_FALSE(calls.row_exists(old_leg));
  EXPECT_EQ(get(new_leg, col_reference), "");
  EXPECT_EQ(get(partner, col_reference), "n#3");
  // The old row is gone by now, so these values must have been taken from it before its removal.
  for (const str* column :
       {&col_type, &col_ivr_state, &col_ivr_var6, &col_start, &col_dt,
        &col_ivr_user, &col_from, &col_to, &col_rec})
    EXPECT_NE(get(new_leg, *column), "") << text(*column);
  EXPECT_EQ(get(new_leg, col_type), "attendant");
  EXPECT_EQ(get(new_leg, col_state), "connected");
}

TEST_F(CallJoining, ReplacingASecondaryLegConnectsItsPrimary) {
  int primary =
      add_call("p#0", {{&col_type, "hunt"}, {&col_state, "alerting"}});
  int old_leg = add_call("o#1", {{&col_reference, "p#0"},
                                 {&col_ivr_state, "x"},
                                 {&col_domain, "1"},
                                 {&col_to, "<sip:300@example.org>"}});
  int new_leg = add_call("n#3");

  // With false as the last argument the join sends no answers. The new leg is joined to p#0, the
  // primary that the old leg referred to.
  replace_call(old_leg, new_leg, false);

  EXPECT_EQ(commands(),
            (lines{dialog_state("o#1", 487, "Request Terminated"),
                   music_off("p#0"), music_off("n#3"), music_off("n#3"),
                   music_off("p#0"), connect("n#3", "p#0")}));
  EXPECT_EQ(get(new_leg, col_reference), "p#0");
  EXPECT_EQ(get(new_leg, col_domain), "1");
  EXPECT_EQ(get(new_leg, col_to), "<sip:300@example.org>");
  // The service columns stay with the call's primary leg.
  EXPECT_EQ(get(new_leg, col_ivr_state), "");
  EXPECT_EQ(get(new_leg, col_type), "");
  EXPECT_EQ(get(primary, col_state), "connected");
}

TEST_F(CallJoining, TakeOverMovesLegsMediaAndServiceState) {
  int extension = add_extension(domain);
  // The old leg sits in the middle of a chain: it refers to p#0 and is itself referred to by l1#4
  // and l2#5. Both directions have to move to the new leg.
  int old_leg = add_call("o#1", {{&col_reference, "p#0"},
                                 {&col_type, "acd"},
                                 {&col_ivr_var3, "a b"},
                                 {&col_state, "park"},
                                 {&col_cdrstat, "busy"},
                                 {&col_dtmf, "*7"},
                                 {&col_domain, "1"}});
  int first = add_call("l1#4", {{&col_reference, "o#1"}});
  int second = add_call("l2#5", {{&col_reference, "o#1"}});
  int new_leg = add_call("n#3", {{&col_state, "idle"}});
  // Without an extension on the new leg, the last check could not show whether the change of state
  // told anyone.
  calls.set(new_leg, col_extension, str(extension, 1), false, false);
  clear_log();

  call_take_over(old_leg, new_leg);

  // MoveIVR names o#1 as its source, so it has to come before the command that ends that leg.
  EXPECT_EQ(commands(),
            (lines{"MoveIVR From=o#1 To=n#3",
                   dialog_state("o#1", 487, "Request Terminated")}));
  EXPECT_EQ(get(first, col_reference), "n#3");
  EXPECT_EQ(get(second, col_reference), "n#3");
  EXPECT_EQ(get(new_leg, col_reference), "p#0");
  // Unlike replace_call on a secondary leg, the service columns move although the old leg has a
  // reference.
  EXPECT_EQ(get(new_leg, col_type), "acd");
  EXPECT_EQ(get(new_leg, col_ivr_var3), "a b");
  EXPECT_EQ(get(new_leg, col_state), "park");
  EXPECT_EQ(get(new_leg, col_cdrstat), "busy");
  EXPECT_EQ(get(new_leg, col_dtmf), "*7");
  EXPECT_FALSE(calls.row_exists(old_leg));
  // The state came as a value: the new leg's extension was not told.
  EXPECT_TRUE(lines_of("Stand-in notify_dialog_state: " +
                       std::to_string(extension) + " 0")
                  .empty());
}

}  // namespace
