// The record of a finished call as call control collects it and the records
// store it: the values of both legs in their columns.
#include "../callcontrol/call_fixture.h"
#include "callcontrol/call_statistics.h"
#include "records/entries.h"

namespace {

// Checks the record written for a finished call against a table of cases. Each case adds a call
// and, where it has one, an other leg that points back to it through col_reference; call_write_cdr
// turns them into a single cdr row, which is compared column by column.
struct CallRecordValues : call_fixture {
  void SetUp() override {
    call_fixture::SetUp();
    fill_record_entries();
  }
};

// The record of a call: the values write_cdr stores, with and without an
// other leg.
TEST_F(CallRecordValues, CallRecordCollectsBothLegs) {
  // Values are compared by position, so this list and each expected list must keep the same order
  // and length.
  const str* stored[] = {&col_y,  &col_f,   &col_t,   &col_fu, &col_tu,
                         &col_iu, &col_d,   &col_ts,  &col_dw, &col_dr,
                         &col_dt, &col_dh,  &col_cn,  &col_ca, &col_cc,
                         &col_cs, &col_tt,  &col_ft,  &col_l,  &col_sf,
                         &col_sr, &col_cmc, &col_rec, &col_src};
  // With an other leg, its extension 12 and trunk 6 are stored. Without one, mailbox stores the
  // call's col_ivr_user, 13, in place of the 12, hunt leaves that value empty, and the trunk is
  // empty in both.
  struct {
    const char* type;
    bool other_leg;
    // The recordings of both legs share one column, joined by a space; an empty first name leaves
    // r2.wav without a leading space.
    const char* rec;
    // Used only when other_leg is true, as no second row is added otherwise.
    const char* other_rec;
    std::vector<std::string> expected;
  } cases[] = {
      {"attendant",
       true,
       "r1.wav",
       "r2.wav",
       {"attendant",
        "<sip:201@example.org>",
        "<sip:300@example.org>",
        "11",
        "12",
        "13",
        "1",
        "1700000123",
        "2",
        "3",
        "4",
        "1",
        "+4930",
        "14",
        "0.20",
        "agent-busy",
        "6",
        "5",
        "de",
        "s0",
        "s1",
        "77",
        "r1.wav r2.wav",
        "udp:127.0.0.1:5060"}},
      {"attendant",
       true,
       "",
       "r2.wav",
       {"attendant",
        "<sip:201@example.org>",
        "<sip:300@example.org>",
        "11",
        "12",
        "13",
        "1",
        "1700000123",
        "2",
        "3",
        "4",
        "1",
        "+4930",
        "14",
        "0.20",
        "agent-busy",
        "6",
        "5",
        "de",
        "s0",
        "s1",
        "77",
        "r2.wav",
        "udp:127.0.0.1:5060"}},
      {"mailbox",
       false,
       "r1.wav",
       "",
       {"mailbox",
        "<sip:201@example.org>",
        "<sip:300@example.org>",
        "11",
        "13",
        "13",
        "1",
        "1700000123",
        "2",
        "3",
        "4",
        "1",
        "+4930",
        "14",
        "0.20",
        "agent-busy",
        "",
        "5",
        "de",
        "s0",
        "s1",
        "77",
        "r1.wav",
        "udp:127.0.0.1:5060"}},
      {"hunt",
       false,
       "",
       "",
       {"hunt",
        "<sip:201@example.org>",
        "<sip:300@example.org>",
        "11",
        "",
        "13",
        "1",
        "1700000123",
        "2",
        "3",
        "4",
        "1",
        "+4930",
        "14",
        "0.20",
        "agent-busy",
        "",
        "5",
        "de",
        "s0",
        "s1",
        "77",
        "",
        "udp:127.0.0.1:5060"}},
  };
  for (const auto& c : cases) {
    // Emptied so that the size check and first_row see just this case's record.
    cdr.clear();
    // The periods go in as milliseconds and come out as whole seconds: 1500 gives 2, 2500 gives 3,
    // 3600 gives 4 and 900 gives 1. The stored time stamp is col_ss without its fraction,
    // 1700000123, and not the earlier col_start.
    int row = add_call("p#1", {{&col_type, c.type},
                               {&col_from, "<sip:201@example.org>"},
                               {&col_to, "<sip:300@example.org>"},
                               {&col_extension, "11"},
                               {&col_trunk, "5"},
                               {&col_ivr_user, "13"},
                               {&col_cdrstat, "agent-busy"},
                               {&col_source, "udp:127.0.0.1:5060"},
                               {&col_domain, "1"},
                               {&col_lang, "de"},
                               {&col_rc, "14"},
                               {&col_rf, "+4930"},
                               {&col_cost, "0.20"},
                               {&col_stat0, "s0"},
                               {&col_stat1, "s1"},
                               {&col_dw, "1500"},
                               {&col_dr, "2500"},
                               {&col_dt, "3600"},
                               {&col_dh, "900"},
                               {&col_cmc, "77"},
                               {&col_rec, c.rec},
                               {&col_ss, "1700000123.456"},
                               {&col_start, "1700000000.1"}});
    int other = 0;
    if (c.other_leg)
      other = add_call("s#2", {{&col_reference, "p#1"},
                               {&col_extension, "12"},
                               {&col_trunk, "6"},
                               {&col_rec, c.other_rec}});
    call_write_cdr(row);
    ASSERT_EQ(cdr.size(), 1) << c.type;
    int record = cdr.first_row();
    std::vector<std::string> values;
    for (const str* column : stored)
      values.push_back(text(cdr.get(record, *column)));
    EXPECT_EQ(values, c.expected) << c.type << " " << c.rec;
    // Writing the record also empties these two columns on the call row.
    EXPECT_TRUE(calls.get(row, col_cdrstat).empty());
    EXPECT_TRUE(calls.get(row, col_start).empty());
    // The next case adds the same ids again, and a left-over s#2 would still refer to p#1 and give
    // a case without an other leg one.
    calls.delete_row(row);
    if (other) calls.delete_row(other);
  }
}

}  // namespace
