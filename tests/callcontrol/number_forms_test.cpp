#include <gtest/gtest.h>

#include "../support/pbx_config.h"
#include "callcontrol/global_number.h"
#include "config/global_number.h"

namespace {

struct number_forms : pbx_config {};

struct form_case {
  const char* in;
  const char* out;
};

const char* const not_converted = "Cannot convert number %s into global format";

std::string not_converted_line(const char* number) {
  std::string line = not_converted;
  return line.replace(line.find("%s"), 2, number);
}

TEST_F(number_forms, global_form_in_north_america) {
  const form_case cases[] = {
      {"4561234", "+12124561234"},
      {"2125551234", "+12125551234"},
      {"12125551234", "+12125551234"},
      {"01149301234", "+49301234"},
      {"5550100", "+15550100"},
      {"15550100", "+15550100"},
      {"12345", "12345"},
      {"+12125551234", "+12125551234"},
      {"*4561234", "*4561234"},
      {"456#1234", "456#1234"},
  };
  for (const form_case& c : cases)
    EXPECT_EQ(s(to_global_number(d1, text(c.in))), c.out) << c.in;
  EXPECT_EQ(count_log(not_converted_line("4561234")), 0);

  EXPECT_EQ(s(to_global_number(d1, text("123456"))), "123456");
  EXPECT_TRUE(logged_at(not_converted_line("123456"), 7));
  // Category 0: switched off, the line is gone.
  set_log_category(log_general, false);
  EXPECT_EQ(s(to_global_number(d1, text("1234567890123"))), "1234567890123");
  EXPECT_EQ(count_log(not_converted_line("1234567890123")), 0);
}

TEST_F(number_forms, global_form_elsewhere) {
  const form_case cases[] = {
      {"0301234", "+49301234"},    {"1234567", "+49301234567"},
      {"0049301234", "+49301234"}, {"12345", "12345"},
      {"+4930123", "+4930123"},    {"0301234#", "0301234#"},
  };
  for (const form_case& c : cases)
    EXPECT_EQ(s(to_global_number(d2, text(c.in))), c.out) << c.in;

  // Without an area code a national number cannot be completed.
  domains.set(d2, col_area_code, str::null, false, false);
  EXPECT_EQ(s(to_global_number(d2, text("1234567"))), "1234567");
  EXPECT_TRUE(logged_at(not_converted_line("1234567"), 7));
  // Without a country code nothing is converted.
  domains.set(d2, col_country_code, str::null, false, false);
  EXPECT_EQ(s(to_global_number(d2, text("0301234"))), "0301234");
}

TEST_F(number_forms, formatter_rules_in_order) {
  // The 555 rule comes before the area code; the area code is given here
  // with its leading zero, which one rule drops.
  EXPECT_EQ(s(format_global_number(text("1"), text("212"), text("5551234"))),
            "+15551234");
  EXPECT_EQ(s(format_global_number(text("1"), text("21"), text("4561234"))),
            "4561234");
  EXPECT_EQ(s(format_global_number(text("49"), text("030"), text("1234567"))),
            "+49301234567");
  EXPECT_EQ(s(format_global_number(text("x"), text("30"), text("1234567"))),
            "1234567");
}

TEST_F(number_forms, local_form) {
  const form_case north_america[] = {
      {"+12125551234", "2125551234"},
      {"+15550100", "5550100"},
      {"+4930123", "0114930123"},
      {"2125551234", "2125551234"},
      {"+1234", "+1234"},
  };
  for (const form_case& c : north_america)
    EXPECT_EQ(s(to_local_number(d1, text(c.in))), c.out) << c.in;
  const form_case germany[] = {
      {"+4930123456", "123456"},
      {"+49401234", "0401234"},
      {"+33123456", "0033123456"},
  };
  for (const form_case& c : germany)
    EXPECT_EQ(s(to_local_number(d2, text(c.in))), c.out) << c.in;
}

TEST_F(number_forms, display_form) {
  const form_case north_america[] = {
      {"+12125551234", "(212)555-1234"},  {"+15550100", "555-0100"},
      {"+4930123456", "011-49-30123456"}, {"+1555010099", "555-0100"},
      {"12125551234", "12125551234"},
  };
  for (const form_case& c : north_america)
    EXPECT_EQ(s(format_number(d1, text(c.in))), c.out) << c.in;
  const form_case germany[] = {
      {"+4930123", "030123"},
      {"+12125551234", "+1-212-555-1234"},
      {"+33123456", "+33-123456"},
      {"+35312345", "+353-12345"},
  };
  for (const form_case& c : germany)
    EXPECT_EQ(s(format_number(d2, text(c.in))), c.out) << c.in;
}

TEST_F(number_forms, country_code_lengths) {
  const struct {
    const char* number;
    int length;
  } cases[] = {{"+1212", 1}, {"+4420", 2}, {"+353", 3},  {"+7495", 1},
               {"+2012", 2}, {"+2112", 3}, {"+0123", 0}, {"+4a20", 0},
               {"+a420", 0}, {"4420", 0},  {"+4", 0}};
  for (const auto& c : cases)
    EXPECT_EQ(country_code_length(text(c.number)), c.length) << c.number;
}

}  // namespace
