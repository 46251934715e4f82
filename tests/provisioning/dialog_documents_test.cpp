// Dialog records of every account type and the dialog-info XML built from
// them.
#include <gtest/gtest.h>

#include "foundation/constants.h"
#include "phone_fixture.h"
#include "provisioning/dialog_records.h"
#include "provisioning/dialog_xml.h"

namespace {

const char* a201 = "\"Ann\" <sip:201@pbx.example>;tag=a1";
const char* a202 = "<sip:202@pbx.example>;tag=b2";

class DialogDocuments : public phone_fixture {
 protected:
  std::string text(int account) {
    dialog_list list;
    account_dialog_records(list, account);
    str out;
    for (const dialog_record& r : list) out += dialog_record_xml(r);
    return text_of(out);
  }
};

TEST_F(DialogDocuments, ExtensionWithoutCallsGivesTheBareWrapper) {
  add_call("idle1#x", a201, a202, c_idle, ext[1]);
  dialog_list list;
  account_dialog_records(list, ext[1]);
  ASSERT_EQ(list.size(), 1u);  // the idle call has a record, no element
  EXPECT_EQ(text(ext[1]), "");
  EXPECT_EQ(text_of(dialog_info_document(3, s("sip:201@pbx.example"), str())),
            "<?xml version=\"1.0\"?>\r\n<dialog-info "
            "xmlns=\"urn:ietf:params:xml:ns:dialog-info\" version=\"3\" "
            "state=\"full\" entity=\"sip:201@pbx.example\"></dialog-info>\r\n");
}

// One call 201 -> 202: the primary (201's leg) and 202's ringing leg.
TEST_F(DialogDocuments, ExtensionCallStatesFromBothSides) {
  int primary = add_call("c1#1", a201, a202, c_alerting, ext[1]);
  add_call("c1-b#2", a201, a202, c_alerting, ext[2], "c1#1");
  const std::string early =
      "<dialog id=\"c1\" call-id=\"c1\" direction=\"recipient\"><state>early"
      "</state><local><identity>sip:202@pbx.example</identity><target "
      "uri=\"sip:202@pbx.example\"/></local><remote><identity>sip:201@pbx."
      "example</identity><target uri=\"sip:201@pbx.example\"/></remote>"
      "</dialog>\r\n";
  const std::string local201 =
      "<local><identity>sip:201@pbx.example</identity><target "
      "uri=\"sip:201@pbx.example\"/></local>";
  const std::string remote202 =
      "<remote><identity>sip:202@pbx.example</identity><target "
      "uri=\"sip:202@pbx.example\"/></remote>";
  const std::string held201 =
      "<local><identity>sip:201@pbx.example</identity><target "
      "uri=\"sip:201@pbx.example\"><param pname=\"sip.rendering\" "
      "pval=\"no\"/></target></local>";
  const std::string remote201 =
      "<remote><identity>sip:201@pbx.example</identity><target "
      "uri=\"sip:201@pbx.example\"/></remote>";
  const std::string local202 =
      "<local><identity>sip:202@pbx.example</identity><target "
      "uri=\"sip:202@pbx.example\"/></local>";
  struct row {
    const str& state;
    std::string seen_by_201, seen_by_202;
  } table[] = {
      {c_alerting,
       "<dialog id=\"c1\" call-id=\"c1\" direction=\"initiator\"><state>"
       "confirmed</state>" +
           local201 + remote202 + "</dialog>",
       early},
      {c_connected,
       "<dialog id=\"c1\" call-id=\"c1\" direction=\"recipient\"><state>"
       "confirmed</state>" +
           local202 + remote201 + "</dialog>",
       "<dialog id=\"c1\" call-id=\"c1\" direction=\"recipient\"><state>"
       "confirmed</state>" +
           local202 + remote201 + "</dialog>"},
      {c_onhold,
       "<dialog id=\"c1\" call-id=\"c1\" direction=\"initiator\"><state>"
       "confirmed</state>" +
           held201 +
           "<remote><identity>sip:202@pbx.example</identity><target "
           "uri=\"sip:202@pbx.example\"><param pname=\"sip.rendering\" "
           "pval=\"no\"/></target></remote></dialog>",
       "<dialog id=\"c1\" call-id=\"c1\" direction=\"recipient\"><state>"
       "confirmed</state>" +
           local202 + remote201 + "</dialog>"},
      {c_holding,
       "<dialog id=\"c1\" call-id=\"c1\" direction=\"initiator\"><state>"
       "confirmed</state>" +
           local201 + remote202 + "</dialog>",
       "<dialog id=\"c1\" call-id=\"c1\" direction=\"recipient\"><state>"
       "confirmed</state><local><identity>sip:202@pbx.example</identity>"
       "<target uri=\"sip:202@pbx.example\"><param pname=\"sip.rendering\" "
       "pval=\"no\"/></target></local><remote><identity>sip:201@pbx.example"
       "</identity><target uri=\"sip:201@pbx.example\"><param "
       "pname=\"sip.rendering\" pval=\"no\"/></target></remote></dialog>"},
  };
  for (const row& r : table) {
    calls.set(primary, col_state, r.state, false, false);
    EXPECT_EQ(text(ext[1]), r.seen_by_201) << text_of(r.state);
    EXPECT_EQ(text(ext[2]), r.seen_by_202) << text_of(r.state);
  }
}

TEST_F(DialogDocuments, ParkedCallAppearsTwiceWithDistinctIds) {
  int c = add_call("p1", a201, a202, c_park, ext[1], "", "", ext[1]);
  (void)c;
  std::string t = text(ext[1]);
  EXPECT_NE(t.find("<dialog id=\"p1\" call-id=\"p1\" direction=\"recipient\">"),
            std::string::npos);
  EXPECT_NE(
      t.find("<dialog id=\"p1-2\" call-id=\"p1\" direction=\"recipient\">"),
      std::string::npos);
  EXPECT_NE(t.find("pval=\"no\""), std::string::npos);
}

TEST_F(DialogDocuments, HostileValuesAreEscaped) {
  add_call("q\"1&", "<sip:a&b<c@x.example>", "<sip:202@pbx.example>",
           c_alerting, ext[1]);
  add_call("q\"1&-b", "<sip:a&b<c@x.example>", "<sip:202@pbx.example>",
           c_alerting, ext[2], "q\"1&");
  std::string t = text(ext[2]);
  EXPECT_EQ(t.find("a&b"), std::string::npos);
  EXPECT_NE(t.find("id=\"q&quot;1&amp;\""), std::string::npos);
  EXPECT_NE(t.find("sip:a&amp;b&lt;c@x.example"), std::string::npos);
  str doc = dialog_info_document(1, s("sip:a&b@x"), str(t.c_str()));
  EXPECT_NE(text_of(doc).find("entity=\"sip:a&amp;b@x\""), std::string::npos);
  // The document reads back as XML with the dialog element inside.
  xml_element root(doc, true);
  EXPECT_EQ(text_of(root.name()), "dialog-info");
}

TEST_F(DialogDocuments, CoLineShowsItsCall) {
  dialog_list none;
  account_dialog_records(none, line_account);
  EXPECT_TRUE(none.empty());  // a free line
  int out = add_call("t1", "<sip:201@pbx.example>", "<sip:5551234@trunk>",
                     c_alerting, 0, "", "extcall");
  colines.set(line, col_call, str(out, 1), false, false);
  dialog_record r = co_line_dialog_record(line_account);
  EXPECT_EQ(text_of(r.lamp), "on");
  EXPECT_EQ(text_of(r.to), "sip:5551234@trunk");
  EXPECT_TRUE(r.direction.empty());
  calls.set(out, col_type, s("caller"), false, false);
  EXPECT_EQ(text_of(co_line_dialog_record(line_account).lamp), "pickup");
  // Parties from the line's own call, state from its primary.
  int leg = add_call("t1-b", "<sip:5559999@trunk>", "<sip:L1@pbx.example>",
                     c_alerting, 0, "t1");
  colines.set(line, col_call, str(leg, 1), false, false);
  calls.set(out, col_state, c_onhold, false, false);
  r = co_line_dialog_record(line_account);
  EXPECT_EQ(text_of(r.lamp), "on");
  EXPECT_EQ(text_of(r.from), "sip:5559999@trunk");
  EXPECT_EQ(text_of(r.call_id), "t1");
}

TEST_F(DialogDocuments, QueueFlagAndOtherAccounts) {
  int waiting = add_call("a1", a201, "<sip:300@pbx.example>", c_connected, 0,
                         "", "acd", queue);
  calls.set(waiting, col_ivr_state, s("waiting"), false, false);
  dialog_list q;
  account_dialog_records(q, queue);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(text_of(q[0].lamp), "pickup");
  calls.set(waiting, col_ivr_state, c_connected, false, false);
  q.clear();
  account_dialog_records(q, queue);
  EXPECT_EQ(text_of(q[0].lamp), "on");

  provisioning_calls.service_flag_state = [](int) { return str::t; };
  std::string on = text(flag);
  EXPECT_EQ(on,
            "<dialog id=\"dummy\" call-id=\"dummy\" direction=\"recipient\">"
            "<state>confirmed</state><local><identity>sip:500@pbx.example"
            "</identity><target uri=\"sip:500@pbx.example\"/></local><remote>"
            "<identity>sip:500@pbx.example</identity><target "
            "uri=\"sip:500@pbx.example\"/></remote></dialog>");
  provisioning_calls.service_flag_state = [](int) { return str::f; };
  dialog_list off;
  account_dialog_records(off, flag);
  EXPECT_EQ(off.size(), 1u);
  EXPECT_EQ(text(flag), "");

  add_call("h1", a201, "<sip:400@pbx.example>", c_connected, 0, "", "hunt",
           hunt);
  EXPECT_NE(text(hunt).find("call-id=\"h1\""), std::string::npos);
}

}  // namespace
