// The dialog-state refresh: NOTIFYs only when the lamps changed, versions
// per subscription, resource-list subscriptions, the refreshes that follow.
#include <gtest/gtest.h>

#include "callcontrol/call_service.h"
#include "foundation/constants.h"
#include "phone_fixture.h"
#include "provisioning/active_calls.h"
#include "provisioning/dialog_state.h"
#include "provisioning/presence.h"
#include "provisioning/web_waits.h"

namespace {

// Drives notify_dialog_state and set_call_extension against calls, registrations and lamps rows,
// then checks the NOTIFYs in sent_events, the MESSAGEs on the bus recorder and the stored
// active-call count. What a refresh sends depends on what the one before it left behind, so the
// steps inside a test cannot be reordered. The idle and queue hooks are captureless lambdas and
// report through the two variables below, which SetUp empties before each test.
const char* a201 = "<sip:201@pbx.example>;tag=1";
const char* a202 = "<sip:202@pbx.example>;tag=2";

std::vector<int> idle_calls;
int queue_updates = 0;

class DialogNotification : public phone_fixture {
 protected:
  void SetUp() override {
    phone_fixture::SetUp();
    idle_calls.clear();
    queue_updates = 0;
    // phone_fixture's own resets put back three call tables, and this pointer is not in them. It
    // is saved and restored here, or the lambda would go on collecting accounts in later tests.
    saved_idle = extension_became_idle;
    extension_became_idle = [](int account) { idle_calls.push_back(account); };
  }
  void TearDown() override {
    extension_became_idle = saved_idle;
    phone_fixture::TearDown();
  }
  std::vector<int> versions() {
    std::vector<int> v;
    for (const sent_event& e : sent_events()) {
      // The search begins at the dialog-info tag, so the version of the XML declaration is passed
      // over. The 10 is the length of the searched text from its leading space to the opening
      // quote, and stoi stops at the closing quote: version="12" gives 12.
      size_t at = e.body.find(" version=\"", e.body.find("<dialog-info"));
      v.push_back(std::stoi(e.body.substr(at + 10)));
    }
    return v;
  }
  void (*saved_idle)(int) = nullptr;
};

TEST_F(DialogNotification, NoSubscriberSendsNothingButClearsLamps) {
  // A lamps row for 202 is planted although nobody subscribes to 202; the refresh has to remove
  // it, not leave it behind.
  int l = lamps.new_row(false);
  lamps.set(l, col_user, str(ext[2], 1), false, false);
  int profile = add_profile();
  int b = add_button(profile, "1", "extension", "202", ext[2]);
  set_ext(ext[1], col_profile, std::to_string(profile).c_str());
  // The empty event makes this a phone's REGISTER binding with buttons on, so the phone of 201 can
  // be sent the MESSAGE for its button that watches 202.
  add_registration(ext[1], "", 0, true);
  set_ext(ext[2], col_active_calls, "0");
  int c = add_call("c1", a201, a202, c_connected, ext[2]);
  int token = state_change_token().to_int();
  notify_dialog_state(ext[2], 0);
  EXPECT_TRUE(sent_events().empty());
  EXPECT_EQ(lamps.size(), 0);
  EXPECT_EQ(messages().size(), 1u);  // the watching button still sent
  EXPECT_EQ(text_of(get_extension_setting(ext[2], col_active_calls)), "1");
  EXPECT_EQ(state_change_token().to_int(), token + 1);  // the pages woken
  (void)b;
  (void)c;
}

TEST_F(DialogNotification, AccountZeroIsNoAccount) {
  // Own-account buttons have user "0": they do not watch an account 0.
  int profile = add_profile();
  add_button(profile, "1", "dnd", "", 0);
  set_ext(ext[1], col_profile, std::to_string(profile).c_str());
  add_registration(ext[1], "", 0, true);
  // Account 0 equals the user stored on the dnd button, so a refresh that matched on the user
  // alone would post a MESSAGE here.
  notify_dialog_state(0, 0);
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(lamps.size(), 0);
}

TEST_F(DialogNotification, SendsOnlyWhenTheLampsChange) {
  int s1 = add_registration(ext[2], "dialog", ext[3]);
  int s2 = add_registration(ext[2], "dialog", ext[4]);
  int c = add_call("c1", a201, a202, c_alerting, ext[1]);
  // The last argument names c1 as the primary, which makes this row the leg of 202. The later
  // steps change the primary and refresh 202.
  add_call("c1-b", a201, a202, c_alerting, ext[2], "c1");
  notify_dialog_state(ext[2], 0);
  ASSERT_EQ(sent_events().size(), 2u);
  EXPECT_EQ(sent_events()[0].registration, s1);
  EXPECT_EQ(sent_events()[1].registration, s2);
  EXPECT_EQ(sent_events()[0].type, "application/dialog-info+xml");
  EXPECT_EQ(sent_events()[0].event, "dialog");
  EXPECT_EQ(versions(), (std::vector<int>{1, 1}));
  EXPECT_NE(sent_events()[0].body.find("entity=\"sip:202@pbx.example\""),
            std::string::npos);
  EXPECT_NE(sent_events()[0].body.find("<state>early</state>"),
            std::string::npos);

  // Unchanged: nothing, no version advanced.
  notify_dialog_state(ext[2], 0);
  EXPECT_EQ(sent_events().size(), 2u);
  EXPECT_EQ(text_of(registrations.get(s1, col_dv)), "1");

  // Only the call id changed: the lamps compare the same.
  calls.set(c, col_id, s("c9"), false, false);
  // A secondary finds its primary by id, so its reference has to follow the new id; otherwise the
  // pair would come apart and more than the id would have changed.
  calls.set(calls.find(col_id, s("c1-b")), col_reference, s("c9"), false,
            false);
  notify_dialog_state(ext[2], 0);
  EXPECT_EQ(sent_events().size(), 2u);

  // Answered: one more each, versions continue.
  calls.set(c, col_state, c_connected, false, false);
  notify_dialog_state(ext[2], 0);
  EXPECT_EQ(versions(), (std::vector<int>{1, 1, 2, 2}));

  // A new subscription passed by the registrar: it alone gets the document.
  int s3 = add_registration(ext[2], "dialog", ext[5]);
  notify_dialog_state(ext[2], s3);
  ASSERT_EQ(sent_events().size(), 5u);
  EXPECT_EQ(sent_events()[4].registration, s3);
  EXPECT_EQ(versions().back(), 1);
  // The full refresh adds nothing to the five events, so serving s3 alone has not made the lamps
  // look changed to the two older subscriptions.
  notify_dialog_state(ext[2], 0);
  EXPECT_EQ(sent_events().size(), 5u);
}

TEST_F(DialogNotification, ListSubscriptionGetsThePlainDocument) {
  // The subscription belongs to 201, not to 202. The regidx row below ties it to 202, and without
  // that row a refresh of 202 would have no subscriber to reach.
  int list = add_registration(ext[1], "dialog");
  // The column holds the last version sent, so a stored 3 makes the next document version 4.
  registrations.set(list, col_dv, s("3"), false, false);
  int idx = regidx.new_row(false);
  regidx.set(idx, col_user, str(ext[2], 1), false, false);
  regidx.set(idx, col_reg, str(list, 1), false, false);
  regidx.set(idx, col_event, s("dialog"), false, false);
  add_call("c1", a201, a202, c_connected, ext[2]);
  notify_dialog_state(ext[2], 0);
  ASSERT_EQ(sent_events().size(), 1u);
  EXPECT_EQ(sent_events()[0].registration, list);
  EXPECT_EQ(sent_events()[0].type, "application/dialog-info+xml");
  EXPECT_EQ(versions(), (std::vector<int>{4}));
}

TEST_F(DialogNotification, LastConnectedCallEndingRunsTheCallbackCheck) {
  set_ext(ext[2], col_active_calls, "0");
  int c = add_call("c1", a201, a202, c_connected, ext[2]);
  notify_dialog_state(ext[2], 0);
  EXPECT_TRUE(idle_calls.empty());
  EXPECT_EQ(text_of(get_extension_setting(ext[2], col_active_calls)), "1");
  calls.delete_row(c);
  // The stored count falls from 1 to 0, and that fall calls the hook. The third refresh goes from
  // 0 to 0, so idle_calls keeps its single entry.
  notify_dialog_state(ext[2], 0);
  EXPECT_EQ(idle_calls, (std::vector<int>{ext[2]}));
  EXPECT_EQ(text_of(get_extension_setting(ext[2], col_active_calls)), "0");
  notify_dialog_state(ext[2], 0);
  EXPECT_EQ(idle_calls.size(), 1u);
}

TEST_F(DialogNotification, QueueUpdateNestsOnce) {
  add_registration(queue, "dialog", ext[1]);
  provisioning_calls.acd_queue_update = [](int q) {
    // The queue's text changed once: the nested refresh finds it the same.
    if (++queue_updates == 1) notify_dialog_state(q, 0);
  };
  int c = add_call("a1", a201, "<sip:300@pbx.example>", c_connected, 0, "",
                   "acd", queue);
  (void)c;
  notify_dialog_state(queue, 0);
  // The outer refresh calls the hook (1), which refreshes again and so calls the hook once more
  // (2); that second call does not nest, which ends the recursion. Between them the two refreshes
  // send a single NOTIFY.
  EXPECT_EQ(queue_updates, 2);
  EXPECT_EQ(sent_events().size(), 1u);
}

TEST_F(DialogNotification, MovingACallNotifiesOldThenNew) {
  // Both see the call they handle (ivr_user): the hunt group loses it, the
  // orbit gets it.
  add_registration(hunt, "dialog", ext[5]);
  add_registration(orbit, "dialog", ext[5]);
  int c = add_call("c1", a201, a202, c_connected, 0, "", "hunt", hunt);
  // This refresh records the hunt group's lamps with the call in them, so that losing the call
  // counts as a change. Its own NOTIFY is then cleared away.
  notify_dialog_state(hunt, 0);
  sent_events().clear();
  set_call_extension(c, orbit, s("orbit"));
  ASSERT_EQ(sent_events().size(), 2u);
  EXPECT_EQ(sent_events()[0].account, hunt);
  EXPECT_EQ(sent_events()[1].account, orbit);
  EXPECT_NE(sent_events()[1].body.find("call-id=\"c1\""), std::string::npos);
  // The account stays the orbit and only the third argument differs, so neither side's lamps
  // change and the count remains 2.
  set_call_extension(c, orbit, s("park"));
  EXPECT_EQ(sent_events().size(), 2u);
}

}  // namespace
