// Dial plans, trunks, credit and transfer through the SOAP requests.
#include "soap/plan_trunk_requests.h"

#include <gtest/gtest.h>

#include <string>

#include "../support/pbx_config.h"
#include "bus/envelope.h"

namespace {

using plan_trunk_requests = pbx_config;

// Sends dial plan, trunk, credit and transfer requests to their handlers, compares each answer as
// a whole and then reads the tables and the log. Several answers look alike for different
// outcomes, so the row checks and log texts are what tell them apart. The steps of a test share
// state: a dial plan is created once and then extended by further requests under the same name.
// Trunk T1 of the fixture belongs to d1 and T2 does not, which the lookups by name rely on.
std::string txt(const str& t) { return std::string(t.data(), t.length()); }

// The children may be empty, giving the bare element that ReferCall answers, or several elements
// side by side, as when two plans are deleted.
std::string wrapped(const std::string& name, const std::string& children) {
  return txt(soap_envelope(
      str(("<qmx:" + name + ">" + children + "</qmx:" + name + ">").c_str())));
}

std::string call(str (*op)(const str&), const std::string& content) {
  return txt(op(str(content.c_str())));
}

std::string index_of(int n) {
  return "<Index>" + std::to_string(n) + "</Index>";
}

const std::string dom = "<Domain>d1.example</Domain>";

TEST_F(plan_trunk_requests, create_dialplan_cases) {
  const std::string r = "CreateDialplanResponse";
  int next = dial_plan.next_row_number();
  EXPECT_EQ(call(api_create_dialplan, "<Name>P</Name>" + dom),
            wrapped(r, index_of(next)));
  int plan = dial_plan_find(d1, str("P"));
  ASSERT_EQ(plan, next);
  // A request without an Entry makes the plan and nothing else.
  EXPECT_EQ(dial_plan_entry.size(), 0);
  std::string entry =
      "<Entry><Pattern>9*</Pattern><Trunk>T2</Trunk><Preference>1"
      "</Preference></Entry><Entry><Trunk>-</Trunk></Entry>";
  // P exists by now, so the Index is 0, yet the entry is added to it. A 0 here means that no new
  // plan was made, not that nothing was done.
  EXPECT_EQ(call(api_create_dialplan, "<Name>P</Name>" + dom + entry),
            wrapped(r, index_of(0)));
  ASSERT_TRUE(dial_plan_has_pattern(plan, str("9*")));
  // Both Entry elements end up in this one row. The second has no Pattern, and its dash replaces
  // T2 as trunk, while Preference 1 of the first stays.
  int row = dial_plan_entry.find(col_pattern, str("9*"));
  EXPECT_EQ(txt(dial_plan_entry.get(row, col_trunk)), "-");
  EXPECT_EQ(txt(dial_plan_entry.get(row, col_preference)), "1");
  EXPECT_EQ(call(api_create_dialplan, "<Name>P</Name>" + dom + entry),
            wrapped(r, index_of(0)));
  EXPECT_TRUE(logged_at("dialplan pattern already exists 9*", 5));
  EXPECT_EQ(dial_plan_entry.size(), 1);
  // A trunk of another domain is not found: the column stays empty.
  call(api_create_dialplan, "<Name>P</Name>" + dom +
                                "<Entry><Pattern>8*</Pattern><Trunk>T2</Trunk>"
                                "<Bogus>x</Bogus></Entry>");
  row = dial_plan_entry.find(col_pattern, str("8*"));
  // The entry is made even though its trunk was not found, so only the empty column and the log
  // reveal the failed lookup.
  EXPECT_EQ(txt(dial_plan_entry.get(row, col_trunk)), "");
  EXPECT_TRUE(logged_at(
      "Could not find the trunk T2. Dialplan will not be setup right", 5));
  EXPECT_TRUE(logged_at("Unknown parameter bogus", 5));
  call(api_create_dialplan, "<Name>P</Name>" + dom +
                                "<Entry><Pattern>7*</Pattern><Trunk>T1"
                                "</Trunk></Entry>");
  row = dial_plan_entry.find(col_pattern, str("7*"));
  // A trunk that is found is stored by row number and not by name; the dash above was kept as
  // text.
  EXPECT_EQ(dial_plan_entry.get(row, col_trunk).to_int(), t1);
  EXPECT_EQ(call(api_create_dialplan, "<Name>P</Name>"),
            wrapped(r, index_of(0)));
}

TEST_F(plan_trunk_requests, delete_dialplans_and_trunks_of_one_name) {
  // Written straight into the table, because a second create request with the same name would find
  // the first plan and add no other.
  for (int i = 0; i < 2; ++i) {
    int p = dial_plan.new_row(false);
    dial_plan.set(p, col_name, str("Twin"), false, false);
    dial_plan.set(p, col_domain, str(d1, 1), true, false);
  }
  // One Ok is answered for each plan deleted, hence two here and a single false once none is left.
  EXPECT_EQ(call(api_delete_dialplan, "<Name>Twin</Name>" + dom),
            wrapped("DeleteDialplanResponse", "<Ok>true</Ok><Ok>true</Ok>"));
  EXPECT_EQ(dial_plan_find(d1, str("Twin")), 0);
  EXPECT_EQ(call(api_delete_dialplan, "<Name>Twin</Name>" + dom),
            wrapped("DeleteDialplanResponse", "<Ok>false</Ok>"));
  EXPECT_TRUE(logged_at("dialplan(Twin) does not exists", 5));
  int second = add_trunk("T1", d1);
  // Both trunks named T1 go, the one of the fixture and the one just added, but unlike with dial
  // plans there is a single Ok.
  EXPECT_EQ(call(api_delete_trunk, "<Name>T1</Name>" + dom),
            wrapped("DeleteTrunkResponse", "<Ok>true</Ok>"));
  EXPECT_FALSE(trunks.row_exists(t1));
  EXPECT_FALSE(trunks.row_exists(second));
  // T2 exists, though not in the domain named, so it is reported as missing and its row must stay.
  EXPECT_EQ(call(api_delete_trunk, "<Name>T2</Name>" + dom),
            wrapped("DeleteTrunkResponse", "<Ok>false</Ok>"));
  EXPECT_TRUE(trunks.row_exists(t2));
  EXPECT_TRUE(logged_at("trunk(T2) does not exists in domain (d1.example)", 5));
}

TEST_F(plan_trunk_requests, create_trunk_refusals) {
  const std::string r = "CreateTrunkResponse";
  EXPECT_EQ(call(api_create_trunk, "<Name>a/b</Name>" + dom),
            wrapped(r, index_of(0)));
  EXPECT_TRUE(logged_at("There was a problem in creating the trunk", 5));
  EXPECT_EQ(call(api_create_trunk, "<Name>T1</Name>" + dom),
            wrapped(r, index_of(0)));
  // A missing Domain puts an Ok of false in front of the Index; the two refusals above answer the
  // Index of 0 alone.
  EXPECT_EQ(call(api_create_trunk, "<Name>T9</Name>"),
            wrapped(r, "<Ok>false</Ok>" + index_of(0)));
  // Read right before the creation that succeeds, as this is the number the new trunk must get.
  int next = trunks.next_row_number();
  EXPECT_EQ(call(api_create_trunk, "<Name>T9</Name>" + dom),
            wrapped(r, index_of(next)));
  EXPECT_EQ(txt(trunks.get(next, col_name)), "T9");
  EXPECT_TRUE(logged_at("trunk parameter name, T9", 9));
}

TEST_F(plan_trunk_requests, add_credit_and_refer) {
  const std::string r = "AddCreditResponse";
  domains.set(d1, col_credit, str("1.5"), true, false);
  // An empty Extension addresses the credit of the domain itself: 1.5 plus 2.25 gives 3.75.
  EXPECT_EQ(call(api_add_credit,
                 "<Extension></Extension>" + dom + "<Amount>2.25</Amount>"),
            wrapped(r, "<Ok>true</Ok><CreditBalance>3.75</CreditBalance>"));
  // A negative Amount lowers the balance, and the result may fall below zero.
  EXPECT_EQ(call(api_add_credit,
                 "<Extension>202</Extension>" + dom + "<Amount>-0.5</Amount>"),
            wrapped(r, "<Ok>true</Ok><CreditBalance>-0.5</CreditBalance>"));
  EXPECT_EQ(txt(users.get(ext[2], col_credit)), "-0.5");
  EXPECT_EQ(call(api_add_credit,
                 "<Extension>299</Extension>" + dom + "<Amount>1</Amount>"),
            wrapped(r, "<Ok>false</Ok>"));
  EXPECT_TRUE(logged_at("User (299) not found", 5));
  EXPECT_EQ(call(api_add_credit, dom), wrapped(r, "<Ok>false</Ok>"));
  // Both transfer failures answer this same bare element, so the log has to tell them apart.
  std::string empty = wrapped("ReferCallResponse", "");
  // The element name is matched with its case: user in lower case counts as no account and logs
  // 404. With User the account is found, and the request gets as far as 481, since 201 has no call
  // here.
  EXPECT_EQ(call(api_refer_call,
                 "<user>201@d1.example</user><Destination>203</Destination>"),
            empty);
  EXPECT_TRUE(logged_at("ReferCallRequest: 404 no account", 5));
  EXPECT_EQ(call(api_refer_call,
                 "<User>201@d1.example</User><Destination>203</Destination>"),
            empty);
  EXPECT_TRUE(logged_at("ReferCallRequest: 481 no call", 5));
}

}  // namespace
