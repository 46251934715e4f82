#include "records/soap_requests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/text.h"
#include "../support/work_dir.h"
#include "bus/envelope.h"
#include "foundation/files.h"

namespace {

TEST(acd_welcome, body_of_two_waiting_calls_and_a_connected_one) {
  std::vector<acd_queue_call> calls = {
      {str("a@h"), str("\"A&B\" <sip:204@d1.example>;tag=1"),
       str("<sip:300@d1.example>"), str("waiting"), str(), 12, str()},
      {str("b@h"), str("<sip:205@d1.example>;tag=2"),
       str("<sip:300@d1.example>"), str("ringing"), str("205@d1.example"), 3,
       str()},
      {str("c@h"), str("<sip:206@d1.example>"), str("<sip:300@d1.example>"),
       str("connected"), str(), 40, str("R&D")},
  };
  str body = soap_acd_welcome(str("sip:300@d1.example"), calls);
  std::string element =
      "<qmx:ACDWelcome><Queue>sip:300@d1.example</Queue>"
      "<CallID>a@h</CallID><From>&quot;A&amp;B&quot; "
      "&lt;sip:204@d1.example&gt;;tag=1</From>"
      "<To>&lt;sip:300@d1.example&gt;</To><Duration>12</Duration>"
      "<State>waiting</State>"
      "<CallID>b@h</CallID><From>&lt;sip:205@d1.example&gt;;tag=2</From>"
      "<To>&lt;sip:300@d1.example&gt;</To><Duration>3</Duration>"
      "<State>ringing</State><Extension>205@d1.example</Extension>"
      "<CallID>c@h</CallID><From>&lt;sip:206@d1.example&gt;</From>"
      "<To>&lt;sip:300@d1.example&gt;</To><Duration>40</Duration>"
      "<State>connected</State><Agent>R&amp;D</Agent></qmx:ACDWelcome>";
  EXPECT_EQ(s(body), s(soap_envelope(str(element.c_str()))));
  work_dir dir;
  ASSERT_TRUE(write_file(body, str("welcome.xml")));
  EXPECT_EQ(command_output("xmllint --noout welcome.xml 2>&1"), "");
}

TEST(acd_welcome, an_empty_queue_gives_the_queue_alone) {
  EXPECT_EQ(
      s(soap_acd_welcome(str("sip:300@d1.example"), {})),
      s(soap_envelope(str("<qmx:ACDWelcome><Queue>sip:300@d1.example</Queue>"
                          "</qmx:ACDWelcome>"))));
}

// The five bodies from one set of values holding the characters that XML
// escaping changes: element order, optional elements left out when empty,
// every text escaped (State, Extension and Agent of ACDWelcome included),
// each a well-formed document.
TEST(soap_requests, golden_table_of_the_five_bodies) {
  str v("a&b<c'd\"e");
  const std::string e = "a&amp;b&lt;c&apos;d&quot;e";
  auto el = [&](const char* name) {
    return "<" + std::string(name) + ">" + e + "</" + name + ">";
  };
  std::vector<acd_queue_call> queue = {{v, v, v, v, v, 5, v},
                                       {v, v, v, v, str(), 0, str()}};
  struct row {
    str body;
    std::string element;
  } rows[] = {
      {soap_ivr_input(v, v, v, v, v), "<qmx:IVRInput>" + el("CallID") +
                                          el("Output") + el("From") + el("To") +
                                          el("IpAdr") + "</qmx:IVRInput>"},
      {soap_acd_welcome(v, queue),
       "<qmx:ACDWelcome>" + el("Queue") + el("CallID") + el("From") + el("To") +
           "<Duration>5</Duration>" + el("State") + el("Extension") +
           el("Agent") + el("CallID") + el("From") + el("To") +
           "<Duration>0</Duration>" + el("State") + "</qmx:ACDWelcome>"},
      {soap_calling_card_login(v, v, v, v, v),
       "<qmx:CallingCardLogin>" + el("CallID") + el("UniqueID") +
           el("Account") + el("From") + el("To") + "</qmx:CallingCardLogin>"},
      {soap_calling_card_credit(v, v, v, v, v, v, v, v, v),
       "<qmx:CallingCardCredit>" + el("CallID") + el("UniqueID") +
           el("Account") + el("From") + el("To") + el("Destination") +
           el("Parameter1") + el("Parameter2") + el("Parameter3") +
           "</qmx:CallingCardCredit>"},
      {soap_calling_card_credit(v, v, v, v, v, v, str(), v, str()),
       "<qmx:CallingCardCredit>" + el("CallID") + el("UniqueID") +
           el("Account") + el("From") + el("To") + el("Destination") +
           el("Parameter2") + "</qmx:CallingCardCredit>"},
      {soap_calling_card_cdr(v, v, v, v, v, str("12")),
       "<qmx:CallingCardCDR>" + el("CallID") + el("UniqueID") + el("From") +
           el("To") + el("Destination") + "<Duration>12</Duration>" +
           "</qmx:CallingCardCDR>"},
      {soap_calling_card_cdr(v, v, v, v, v, str()),
       "<qmx:CallingCardCDR>" + el("CallID") + el("UniqueID") + el("From") +
           el("To") + el("Destination") + "</qmx:CallingCardCDR>"},
  };
  work_dir dir;
  for (const row& r : rows) {
    EXPECT_EQ(s(r.body), s(soap_envelope(str(r.element.c_str()))));
    ASSERT_TRUE(write_file(r.body, str("body.xml")));
    EXPECT_EQ(command_output("xmllint --noout body.xml 2>&1"), "")
        << r.element.substr(0, 40);
  }
}

}  // namespace
