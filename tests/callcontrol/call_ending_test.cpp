// Ending legs on real tables: the order of hangup_call's effects, the trees
// and references, CO lines, the statistics clock, the hand-over of the call
// record and the sweep of stale rows.
#include "callcontrol/call_ending.h"

#include <regex>

#include "call_fixture.h"
#include "callcontrol/call_statistics.h"
#include "callcontrol/co_lines.h"
#include "config/setting_numbers.h"
#include "foundation/clock.h"
#include "foundation/constants.h"
#include "foundation/files.h"

namespace {

struct CallEnding : call_fixture {
  int domain = 0;
  void SetUp() override {
    call_fixture::SetUp();
    domain = add_domain("example.org");
  }
  // The stand-in lines that name one of the neighbours hangup_call tells.
  std::vector<std::string> neighbour_lines() {
    std::vector<std::string> out;
    for (const std::string& l : log_lines())
      for (const char* prefix :
           {"Stand-in notify_dialog_state: ", "Stand-in tapi_call_state: ",
            "Stand-in acd_queue_update: ", "Stand-in acd::on_stat_cleared: "})
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }
  // A time text that lies ms milliseconds before now.
  static str before_now(int ms) {
    return time_ms_to_text(time_ms(time_ms_now().value - ms));
  }
};

TEST_F(CallEnding, HangupTellsEveryoneInOrderAndStampsTheExtension) {
  int extension = add_extension(domain);
  int group = add_account(domain, t_acds, 1);
  int line = colines.new_row(false);
  int line_account = add_account(domain, t_colines, line);
  int row = add_call("c1@pbx#7", {{&col_extension, ""},
                                  {&col_ivr_user, ""},
                                  {&col_type, "acd"},
                                  {&col_tapi, "sub-9"},
                                  {&col_cdr_callid, "card-1"}});
  calls.set(row, col_extension, str(extension, 1), false, false);
  calls.set(row, col_ivr_user, str(group, 1), false, false);
  // The link runs from the line to the call: the colines row names the calls row, and the calls
  // row carries nothing about the line.
  colines.set(line, col_call, str(row, 1), false, false);
  clear_log();
  // The readings before and after the hangup bracket a stamp whose exact value cannot be known;
  // the checks include both ends because the clock may not move in between.
  rtimestamp before = rtimestamp::now();

  hangup_call(row, 1487, str("Request Terminated"));

  rtimestamp after = rtimestamp::now();
  // 1487 goes to the core unchanged; only the core takes 1000 off.
  EXPECT_EQ(commands(), std::vector<std::string>{dialog_state(
                            "c1@pbx#7", 1487, "Request Terminated")});
  std::string r = std::to_string(row);
  // The order is the CO line's lamp, the extension's lamp, the TAPI state, then the lamp and the
  // queue of the group in ivr_user. Lamps are named by users row, hence line_account and not line.
  EXPECT_EQ(
      neighbour_lines(),
      (std::vector<std::string>{
          "Stand-in notify_dialog_state: " + std::to_string(line_account) +
              " 0",
          "Stand-in notify_dialog_state: " + std::to_string(extension) + " 0",
          "Stand-in tapi_call_state: " + r + " sub-9",
          "Stand-in notify_dialog_state: " + std::to_string(group) + " 0",
          "Stand-in acd_queue_update: " + std::to_string(group)}));
  EXPECT_FALSE(calls.row_exists(row));
  EXPECT_TRUE(colines.get(line, col_call).empty());
  std::string avail = extension_setting(extension, col_avail);
  // ASSERT leaves the test on a malformed text, so from_hex below gets exactly 16 lower-case hex
  // digits.
  ASSERT_TRUE(std::regex_match(avail, std::regex("[0-9a-f]{16}"))) << avail;
  rtimestamp stamp = rtimestamp::from_hex(str(avail.c_str()));
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, after);
}

// Both legs name the same account. The stamp has to wait while another calls row still carries it,
// so avail is empty after the first hangup and filled after the second.
TEST_F(CallEnding, AvailOnlyOnceTheLastCallOfTheExtensionEnds) {
  int extension = add_extension(domain);
  str account(extension, 1);
  int first = add_call("a#1"), second = add_call("b#2");
  calls.set(first, col_extension, account, false, false);
  calls.set(second, col_extension, account, false, false);
  hangup_call(first, 487, c_request_terminated);
  EXPECT_EQ(extension_setting(extension, col_avail), "");
  hangup_call(second, 487, c_request_terminated);
  EXPECT_EQ(extension_setting(extension, col_avail).size(), 16u);
}

TEST_F(CallEnding, AGoneRowEndsNothing) {
  int row = add_call("a#1");
  hangup_call(row, 487, c_request_terminated);
  commands();
  clear_log();
  hangup_call(row, 487, c_request_terminated);
  hangup_call(0, 487, c_request_terminated);
  hangup_call_tree(row);
  // For a live primary hangup_call_tree posts ClearDialogTimeout before it ends a leg; for a gone
  // row even that command is absent. Row 0 is ignored in the same way.
  EXPECT_TRUE(commands().empty());
  EXPECT_TRUE(neighbour_lines().empty());
}

// A bare Call-ID ends every leg whose reference is that Call-ID with any
// tag; a key with a tag only its exact references.
TEST_F(CallEnding, ReferencingCallsByBareCallIdOrExactKey) {
  // Each case lists the legs that go, in row order. For c1 the references c1#a, c1#b and the bare
  // c1 match, so l1, l2 and l4 end; for c1#a the bare reference of l4 does not match and l1 alone
  // ends. For c9 nothing matches, yet the timeout command is still posted.
  struct {
    const char* key;
    std::vector<std::string> ended;
  } cases[] = {
      {"c1", {"l1#1", "l2#2", "l4#4"}},
      {"c1#a", {"l1#1"}},
      {"c2#a", {"l3#3"}},
      {"c9", {}},
  };
  for (const auto& c : cases) {
    config_tables_clear();
    config_tables_setup();
    add_call("c1#a");
    add_call("l1#1", {{&col_reference, "c1#a"}});
    add_call("l2#2", {{&col_reference, "c1#b"}});
    add_call("l3#3", {{&col_reference, "c2#a"}});
    add_call("l4#4", {{&col_reference, "c1"}});
    hangup_referencing_calls(str(c.key));
    std::vector<std::string> expected{"ClearDialogTimeout CallID=" +
                                      std::string(c.key)};
    for (const std::string& k : c.ended)
      expected.push_back(dialog_state(k, 487, "Request Terminated"));
    EXPECT_EQ(commands(), expected) << c.key;
    // For c1 this is 5 - 3 = 2: l3#3 stays, and so does c1#a, which has the key but refers to
    // nothing.
    EXPECT_EQ(calls.size(), 5 - (int)c.ended.size()) << c.key;
  }
}

// The timeout is cleared once, under the primary's key, then the legs that refer to the primary
// end in row order and the primary goes last.
TEST_F(CallEnding, TreeEndsBothForksThenThePrimary) {
  int primary = add_call("p#1");
  add_call("f#2", {{&col_reference, "p#1"}});
  add_call("g#3", {{&col_reference, "p#1"}});
  hangup_call_tree(primary);
  EXPECT_EQ(commands(), (std::vector<std::string>{
                            "ClearDialogTimeout CallID=p#1",
                            dialog_state("f#2", 487, "Request Terminated"),
                            dialog_state("g#3", 487, "Request Terminated"),
                            dialog_state("p#1", 487, "Request Terminated")}));
  EXPECT_EQ(calls.size(), 0);
}

TEST_F(CallEnding, CoLineSeizeAndReleaseStayInMemory) {
  int line = colines.new_row(false);
  colines.set(line, col_user, str("12"), false, false);
  colines.set(line, col_ts, str("1700000000"), false, false);
  int account = add_account(domain, t_colines, line);
  clear_log();

  std::string lamp =
      "Stand-in notify_dialog_state: " + std::to_string(account) + " 0";
  co_line_seize(line, 42);
  EXPECT_EQ(neighbour_lines(), std::vector<std::string>{lamp});
  EXPECT_TRUE(colines.get(line, col_user).empty());
  EXPECT_TRUE(colines.get(line, col_ts).empty());
  EXPECT_EQ(text(colines.get(line, col_call)), "42");

  // A phone's seizure noted meanwhile stays when the call frees the line.
  colines.set(line, col_user, str("13"), false, false);
  clear_log();
  // release_co_line is given the call, not the line, and has to find the line whose col_call is
  // 42. It clears that column and refreshes the lamp.
  release_co_line(42);
  EXPECT_TRUE(colines.get(line, col_call).empty());
  EXPECT_EQ(text(colines.get(line, col_user)), "13");
  EXPECT_EQ(neighbour_lines(), std::vector<std::string>{lamp});
  clear_log();
  release_co_line(42);  // no line any more: nothing
  EXPECT_TRUE(neighbour_lines().empty());
  EXPECT_FALSE(file_exists(str::format("colines/%d.xml", line)));
  // Checked beforehand too, so that the same check after the seizure shows that the seizure did
  // not create the row.
  EXPECT_FALSE(colines.row_exists(line + 1));
  co_line_seize(line + 1, 42);  // a missing line is not made up
  EXPECT_FALSE(colines.row_exists(line + 1));
}

// The statistics clock of a primary leg, step by step.
TEST_F(CallEnding, StatisticsBookEachStateLeft) {
  int row = add_call("p#1", {{&col_type, "acd"}});
  // The reference makes this a secondary leg, for which the clock does nothing: st stays empty.
  int secondary = add_call("s#2", {{&col_reference, "p#1"}});

  call_set_stat_state(secondary, str("dw"));
  EXPECT_TRUE(calls.get(secondary, col_st).empty());

  call_set_stat_state(row, str("dw"));
  std::string start = get(row, col_start);
  EXPECT_FALSE(start.empty());
  EXPECT_EQ(get(row, col_st), "dw");

  rtimestamp::advance_for_test(1500);   // periods count on this clock
  call_set_stat_state(row, str("dw"));  // the same state books nothing
  EXPECT_TRUE(calls.get(row, col_dw).empty());

  // Leaving dw books the time spent there into the column of that name: the 1500 ms advanced plus
  // the real run time, for which the upper bound allows 100 ms.
  call_set_stat_state(row, str("dr"));
  int dw = calls.get(row, col_dw).to_int();
  EXPECT_GE(dw, 1500);
  EXPECT_LT(dw, 1600);
  EXPECT_EQ(get(row, col_start), start);  // set once

  rtimestamp::advance_for_test(700);
  calls.set(row, col_start, before_now(5000), false, false);
  call_set_stat_state(row, str("dt"));
  rtimestamp::advance_for_test(2000);
  // A hold begun without its stamp counts from its wall-clock text.
  calls.set(row, col_hs, before_now(300), false, false);
  // With the open hold of 300 ms this makes 100 + 300 = 400 ms, the lower bound for booked[2].
  calls.set(row, col_dh, str("100"), false, false);
  int records = written_records;
  clear_log();

  // The record gets the durations; the row counts its next period anew.
  static int booked[3];
  // The lambda has no capture, so booked is static to be reachable from it. It replaces the entry
  // in use until now and therefore raises written_records itself; TearDown puts the default
  // entries back.
  call_records.write_cdr =
      [](const str&, const str&, const str&, const str&, const str&, const str&,
         const str&, const str&, const str& dr, const str& dt, const str& dh,
         const str&, const str&, const str&, const str&, const str&, const str&,
         const str&, const str&, const str&, const str&, const str&, const str&,
         const str&, const str&) {
        booked[0] = dr.to_int();
        booked[1] = dt.to_int();
        booked[2] = dh.to_int();
        ++written_records;
      };
  // A null state closes the period: the state being left is booked, the record is written, the
  // columns are emptied and the ACD service is told under the leg's key.
  call_set_stat_state(row, str::null);
  EXPECT_GE(booked[0], 700);
  EXPECT_GE(booked[1], 2000);
  EXPECT_GE(booked[2], 400);  // the open hold added
  EXPECT_LT(booked[2], 500);
  for (const str* column : {&col_dw, &col_dr, &col_dt, &col_dh})
    EXPECT_TRUE(calls.get(row, *column).empty());
  EXPECT_TRUE(calls.get(row, col_hs).empty());
  EXPECT_TRUE(calls.get(row, col_st).empty());
  EXPECT_TRUE(calls.get(row, col_start).empty());
  EXPECT_EQ(written_records, records + 1);
  EXPECT_EQ(neighbour_lines(),
            std::vector<std::string>{"Stand-in acd::on_stat_cleared: p#1"});

  call_set_stat_state(row, str::null);  // already ended: no second record
  EXPECT_EQ(written_records, records + 1);
  call_set_stat_state(row, str("dw"));  // a new period
  EXPECT_FALSE(calls.get(row, col_start).empty());
}

TEST_F(CallEnding, StaleRowsGoAtTheNextHangup) {
  // With 7200 a row stays at 7799 s and goes at 7801 s, so the limit lies about 600 s above the
  // setting. With 0 it stays at 28799 s and goes at 28801 s, about eight hours; an empty setting
  // removes a row of that age too.
  struct {
    const char* max_call_duration;
    int age_s;
    bool removed;
  } cases[] = {
      {"7200", 7801, true}, {"7200", 7799, false}, {"0", 28799, false},
      {"0", 28801, true},   {"", 28801, true},
  };
  for (const auto& c : cases) {
    config_tables_clear();
    config_tables_setup();
    set_setting(setting_max_call_duration, str(c.max_call_duration), false);
    // add_call writes the row directly, without call_create, so its age comes from the text in
    // start. With st at dt a statistics period is open, which is why the removal also writes a
    // record.
    int stale = add_call("old#1", {{&col_type, "attendant"},
                                   {&col_from, "<sip:201@example.org>"},
                                   {&col_state, "connected"},
                                   {&col_st, "dt"},
                                   {&col_ss, "1.0"}});
    str start = before_now(c.age_s * 1000);
    calls.set(stale, col_start, start, false, false);
    int line = colines.new_row(false);
    colines.set(line, col_call, str(stale, 1), false, false);
    int ending = add_call("end#2");
    commands();
    int records = written_records;
    clear_log();
    // The tables start anew in each case, so the row number can repeat; a dump left by an earlier
    // case would then fail the check for an empty one.
    remove_file(str::format("expired-%d.txt", stale), true);

    hangup_call(ending, 487, c_request_terminated);

    std::vector<std::string> expected{
        dialog_state("end#2", 487, "Request Terminated")};
    if (c.removed)
      expected.push_back(dialog_state("old#1", 487, "Request Terminated"));
    EXPECT_EQ(commands(), expected) << c.max_call_duration << " " << c.age_s;
    EXPECT_EQ(calls.row_exists(stale), !c.removed);
    EXPECT_EQ(colines.get(line, col_call).empty(), c.removed);
    EXPECT_EQ(written_records, records + (c.removed ? 1 : 0));
    str dump = read_file(str::format("expired-%d.txt", stale), true);
    if (!c.removed) {
      EXPECT_TRUE(dump.empty());
      continue;
    }
    // The dump was taken before the record cleared start.
    std::string expected_dump =
        "Type: attendant\r\nFrom: <sip:201@example.org>\r\nTo: \r\n"
        "Diversion: \r\nExtension: \r\nTrunk: \r\nStart: " +
        text(start) +
        "\r\nDomain: \r\nCall-ID: old#1\r\nIVR-State: \r\nLoop: \r\n"
        "Reference: \r\nState: connected\r\n";
    EXPECT_EQ(text(dump), expected_dump);
    bool logged_with_dump = false;
    log_mutex.lock();
    for (const log_entry& e : log_entries)
      logged_with_dump |= text(e.text) == "Removing expired call" &&
                          e.level == 0 && text(e.extra) == expected_dump;
    log_mutex.unlock();
    EXPECT_TRUE(logged_with_dump);
  }
}

// The wall clock set a day forward during a call (its texts then lie a day
// back): the call is not swept as stale and its record books the time that
// passed, not the jump; the stale sweep still ends it once it is old on the
// monotonic clock.
TEST_F(CallEnding, AWallClockJumpBooksNoTimeAndEndsNoCall) {
  // The leg goes through call_create and call_set_stat_state, not add_call, so that its times are
  // also known on the monotonic clock, whatever its texts say.
  int row = call_create(str("jump#1"), str("<sip:201@example.org>"),
                        str("<sip:202@example.org>"), false, str::null);
  ASSERT_GT(row, 0);
  call_set_stat_state(row, str("dt"));
  // A day is 86400 s, well over the age at which old#3 is swept below, so a sweep that went by
  // these texts would end the leg.
  calls.set(row, col_start, before_now(86400000), false, false);
  calls.set(row, col_ss, before_now(86400000), false, false);
  rtimestamp::advance_for_test(2000);
  hangup_call(add_call("end#2"), 487, c_request_terminated);
  ASSERT_TRUE(calls.row_exists(row));
  static int talk;
  call_records.write_cdr =
      [](const str&, const str&, const str&, const str&, const str&, const str&,
         const str&, const str&, const str&, const str& dt, const str&,
         const str&, const str&, const str&, const str&, const str&, const str&,
         const str&, const str&, const str&, const str&, const str&, const str&,
         const str&, const str&) { talk = dt.to_int(); };
  call_set_stat_state(row, str::null);
  // The talk time is the 2000 ms advanced plus run time. Counted from the text in ss it would be
  // at least 86400000, far over the bound of one minute.
  EXPECT_GE(talk, 2000);
  EXPECT_LT(talk, 60000);

  int old = call_create(str("old#3"), str("<sip:201@example.org>"),
                        str("<sip:202@example.org>"), false, str::null);
  call_set_stat_state(old, str("dt"));
  rtimestamp::advance_for_test(28801 * 1000);
  hangup_call(add_call("end#4"), 487, c_request_terminated);
  EXPECT_FALSE(calls.row_exists(old));
}

TEST_F(CallEnding, ActiveStates) {
  for (const char* s : {"connected", "holding", "onhold", "park"})
    EXPECT_TRUE(is_active_call_state(str(s))) << s;
  // Park with a capital is refused because the comparison is case-sensitive, and an empty state
  // counts as not active.
  for (const char* s : {"idle", "alerting", "ringback", "seized", "", "Park"})
    EXPECT_FALSE(is_active_call_state(str(s))) << s;
}

}  // namespace
