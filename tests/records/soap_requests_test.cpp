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

}  // namespace
