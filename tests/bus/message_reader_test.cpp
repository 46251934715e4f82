#include "bus/message_reader.h"

#include <gtest/gtest.h>

#include "bus_fixture.h"
#include "foundation/xml.h"

namespace {

using bus_test::s;

TEST(MessageReader, TheLaterOfTwoEqualChildrenWins) {
  soap_reader r(
      "<Code>180</Code><Reason>Ringing</Reason><Code>200</Code><x:Other>1"
      "</x:Other>");
  EXPECT_EQ(r.number("Code", 0), 200);
  EXPECT_EQ(s(r.text("Reason")), "Ringing");
  EXPECT_EQ(s(r.text("Other")), "1");  // prefix cut
  EXPECT_FALSE(r.has("code"));         // case counts
  EXPECT_EQ(r.number("Missing", -7), -7);
  EXPECT_EQ(s(r.text("Missing")), "");
}

TEST(MessageReader, EscapedOnWritingDecodedOnceOnReading) {
  struct {
    const char* value;
  } cases[] = {{"'\"&<>"}, {"&lt;"}, {"a&amp;b"}, {"plain"}, {""}};
  for (const auto& c : cases) {
    str element = str("<Text>") + xml_escape(c.value) + "</Text>";
    soap_reader r(element);
    EXPECT_EQ(s(r.text("Text")), c.value);
    EXPECT_EQ(s(r.raw("Text")), s(xml_escape(c.value)));
  }
}

TEST(MessageReader, FlagsAndNumbers) {
  struct {
    const char* text;
    bool exact;
    bool any_case;
  } cases[] = {{"true", true, true},  {"TRUE", false, true},
               {"True", false, true}, {"false", false, false},
               {"yes", false, false}, {"", false, false}};
  for (const auto& c : cases) {
    soap_reader r(str("<F>") + c.text + "</F>");
    EXPECT_EQ(r.flag("F"), c.exact) << c.text;
    EXPECT_EQ(r.flag_nocase("F"), c.any_case) << c.text;
  }
  EXPECT_FALSE(soap_reader("").flag_nocase("F"));
  EXPECT_EQ(soap_reader("<N> -42</N>").number("N", 0), -42);
  EXPECT_EQ(soap_reader("<N>x</N>").number("N", 5), 0);
}

}  // namespace
