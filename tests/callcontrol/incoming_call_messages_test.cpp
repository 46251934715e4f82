// The application's readers of GetDialogPolicy, GetDialogState and
// DialogResponse: hand-written texts and the texts the core's builders
// write, read back field by field.
#include "callcontrol/incoming_call_messages.h"

#include <gtest/gtest.h>

#include <string>

#include "../support/text.h"
#include "bus/call_state_messages.h"
#include "bus/dialog_policy_messages.h"
#include "bus/dispatch.h"
#include "bus/queues.h"
#include "foundation/xml.h"

namespace {

// The message element's content of the one text the core posted.
str posted_content() {
  EXPECT_EQ(ctrl_queue.size(), 1u);
  str text = ctrl_queue.empty() ? str() : ctrl_queue.back();
  ctrl_queue.clear();
  ctrl_queue_timeout.clear();
  xml_element envelope(text, true);
  str body = envelope.raw_content();
  xml_element body_element(xml_pop_element(body), false);
  str messages = body_element.raw_content();
  return xml_element(xml_pop_element(messages), false).raw_content();
}

TEST(IncomingCallReaders, PolicyQueryThroughTheCoreBuilder) {
  soap_get_dialog_policy(str("a@h#7"), str("tcp:[::1]:5062"),
                         str("\"A<&\\\"B\" <sip:101@h>;tag=1"),
                         str("<sip:2@h>"), str("lo"));
  dialog_policy_info q = read_get_dialog_policy(posted_content());
  EXPECT_EQ(s(q.call_id), "a@h#7");
  EXPECT_EQ(s(q.from), "\"A<&\\\"B\" <sip:101@h>;tag=1");
  EXPECT_EQ(s(q.to), "<sip:2@h>");
  EXPECT_EQ(s(q.transport), "tcp:[::1]:5062");
  EXPECT_EQ(s(q.trunk), "lo");
}

TEST(IncomingCallReaders, NewCallThroughTheCoreBuilder) {
  soap_get_dialog_state(str("k#2"), str("<sip:1@h>;tag=2"), str("<sip:2@h>"),
                        str("sip:2@h;x=a&b"), str("4"), str("r@h;to-tag=1"), -1,
                        str("<sip:9@h>"), str("reg@h"), true,
                        str("udp:127.0.0.1:5060"), true);
  new_call_info c = read_get_dialog_state(posted_content());
  EXPECT_EQ(s(c.call_id), "k#2");
  EXPECT_EQ(s(c.from), "<sip:1@h>;tag=2");
  EXPECT_EQ(s(c.to), "<sip:2@h>");
  EXPECT_EQ(s(c.uri), "sip:2@h;x=a&b");
  EXPECT_EQ(s(c.trunk), "4");
  EXPECT_EQ(s(c.replaces), "r@h;to-tag=1");
  EXPECT_EQ(s(c.codec), "-1");
  EXPECT_EQ(s(c.identity), "<sip:9@h>");
  EXPECT_EQ(s(c.id), "reg@h");
  EXPECT_EQ(s(c.transport), "udp:127.0.0.1:5060");
  EXPECT_TRUE(c.privacy);
  EXPECT_TRUE(c.trunk_by_domain);
}

TEST(IncomingCallReaders, ApplicationFlagsOnlyExactlyTrue) {
  struct {
    const char* children;
    bool privacy;
  } cases[] = {
      {"<Privacy>true</Privacy>", true},
      {"<Privacy>True</Privacy>", false},
      {"<Privacy>TRUE</Privacy>", false},
      {"<Privacy> true</Privacy>", false},
      {"", false},
      {"<Privacy>true</Privacy><Privacy>no</Privacy>", false},
  };
  for (auto& c : cases) {
    EXPECT_EQ(read_get_dialog_state(str(c.children)).privacy, c.privacy)
        << c.children;
    std::string response = std::string(c.children);
    for (size_t at; (at = response.find("Privacy")) != std::string::npos;)
      response.replace(at, 7, "HasSdp");
    EXPECT_EQ(read_dialog_response(str(response.c_str())).has_sdp, c.privacy)
        << response;
  }
}

TEST(IncomingCallReaders, DialogResponseFields) {
  call_event e = read_dialog_response(
      str("<Call-ID>o#9</Call-ID><CSeq>4294967295</CSeq><Code>-5</Code>"
          "<Unknown>x</Unknown><Method>INVITE</Method><State>sendonly</State>"
          "<Redirect>&lt;sip:b@h&gt;</Redirect><Explanation>Moved"
          "</Explanation><Explanation>Temporarily &amp; gone</Explanation>"
          "<HasSdp>true</HasSdp>"));
  EXPECT_EQ(s(e.call_id), "o#9");
  EXPECT_EQ(e.cseq, 4294967295u);
  EXPECT_EQ(e.code, -5);
  EXPECT_EQ(s(e.method), "INVITE");
  EXPECT_EQ(s(e.state), "sendonly");
  EXPECT_EQ(s(e.redirect), "<sip:b@h>");
  EXPECT_EQ(s(e.explanation), "Temporarily & gone");
  EXPECT_TRUE(e.has_sdp);
  call_event empty = read_dialog_response(str("<Code>abc</Code>"));
  EXPECT_EQ(empty.code, 0);
  EXPECT_EQ(empty.cseq, 0u);
  EXPECT_TRUE(empty.call_id.empty());
}

TEST(IncomingCallReaders, HandlersAreInTheApplicationTable) {
  soap_route saved[ctrl_soap_route_count];
  std::copy(ctrl_soap_routes, ctrl_soap_routes + ctrl_soap_route_count, saved);
  set_incoming_call_handlers();
  auto handler_of = [](const char* name) -> soap_handler {
    for (const soap_route& r : ctrl_soap_routes)
      if (std::string(r.name) == name) return r.handler;
    return nullptr;
  };
  EXPECT_EQ(handler_of("GetDialogPolicy"), on_get_dialog_policy);
  EXPECT_EQ(handler_of("GetDialogState"), on_get_dialog_state);
  EXPECT_EQ(handler_of("DialogResponse"), on_dialog_response);
  std::copy(saved, saved + ctrl_soap_route_count, ctrl_soap_routes);
}

}  // namespace
