/*
 * Checks the decimal arithmetic on money texts and the table of call rates built on such prices.
 * The arithmetic tests are plain tables of operands and exact result texts, so the number of
 * fraction digits counts as well as the value. The rate tests fill the shared rates table, either
 * row by row or through the CSV import, and read it back by prefix lookup and export. Since that
 * table is global, their fixture empties it before and after each test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "../config/account_fixture.h"
#include "records/money.h"
#include "records/rates.h"

namespace {

// Copies by length, so the str needs no terminating zero.
std::string text(const str& s) { return std::string(s.data(), s.length()); }

struct money_case {
  const char* a;
  const char* b;
  const char* result;
};

TEST(money, addition) {
  // The result has as many fraction digits as the longer operand, so 0.9 + 0.1 is "1.0". An empty
  // text counts as zero. A sum may go beyond the 9000000000 limit of a single operand.
  const money_case cases[] = {
      {"1.5", "2.25", "3.75"},
      {"0.9", "0.1", "1.0"},
      {"3", "2", "5"},
      {"", "0.20", "0.20"},
      {"0.5", "", "0.5"},
      {"-1.50", "0.25", "-1.25"},
      {"-0.5", "0.5", "0.0"},
      {"0.000000001", "0.999999999", "1.000000000"},
      {"9000000000", "9000000000", "18000000000"},
      {"-8999999999.5", "-8999999999.5", "-17999999999.0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(text(decimal_add(str(c.a), str(c.b))), c.result)
        << c.a << " + " << c.b;
}

TEST(money, subtraction_reads_signed_decimals_and_never_writes_minus_zero) {
  const money_case cases[] = {
      {"5.0", "0.25", "4.75"},   {"1.50", "1.5", "0.00"},
      {"1.00", "2.50", "-1.50"}, {"1", "1.5", "-0.5"},
      {"0.25", "0.25", "0.00"},  {"", "0.20", "-0.20"},
      {"0.5", "", "0.5"},        {"-0.5", "-0.5", "0.0"},
      {"-1", "2", "-3"},         {"10", "0.001", "9.999"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(text(decimal_sub(str(c.a), str(c.b))), c.result)
        << c.a << " - " << c.b;
}

// Values are compared, not texts: "1.50" is not less than "1.5", and an empty text ranks as zero.
TEST(money, comparison) {
  struct {
    const char *a, *b;
    bool less;
  } cases[] = {
      {"1", "1.5", true},   {"1.5", "1.5", false},  {"-0.5", "0", true},
      {"0", "-0.5", false}, {"1.50", "1.5", false}, {"", "0.01", true},
      {"0.01", "", false},  {"-2.5", "-1.5", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(decimal_less(str(c.a), str(c.b)), c.less) << c.a << " < " << c.b;
}

TEST(money, out_of_range_operands_are_clamped) {
  EXPECT_EQ(text(decimal_add(str("99999999999999999999"), str("0"))),
            "9000000000");
  // Clamping changes the value but keeps the count of fraction digits, hence the ".0".
  EXPECT_EQ(text(decimal_sub(str("0"), str("99999999999999999999.5"))),
            "-9000000000.0");
  // Extra fraction digits are dropped after the ninth.
  EXPECT_EQ(text(decimal_add(str("0.1234567891"), str("0"))), "0.123456789");
}

// Validation is stricter than the arithmetic, which reads an empty text as zero. The limit applies
// to the value, so 9000000000.000 passes and 9000000000.5 does not.
TEST(money, valid_texts) {
  for (const char* ok : {"0.5", "5", "-1.25", " 0.10 ", "9000000000",
                         "0.123456789", "9000000000.000"})
    EXPECT_TRUE(money_text_valid(str(ok))) << ok;
  for (const char* bad : {"", ".5", "5.", "0.1234567891", "9000000000.5",
                          "9000000001", "1,5", "x", "1.5.5", "+1"})
    EXPECT_FALSE(money_text_valid(str(bad))) << bad;
}

struct rates_test : account_fixture {
  void SetUp() override {
    account_fixture::SetUp();
    rates.clear();
  }
  void TearDown() override {
    rates.clear();
    account_fixture::TearDown();
  }
  // Returns the row number, which the tests compare with the result of rate_lookup.
  int add_rate(int trunk, const char* prefix, const char* price = "0.10") {
    int r = rates.new_row(false);
    rates.set(r, col_trunk, str(trunk, 1), false, false);
    rates.set(r, col_prefix, s(prefix), false, false);
    rates.set(r, col_price, s(price), true, false);
    return r;
  }
};

// "4917" fits both 49 and 491 and takes the longer. A plus sign is part of the prefix, so "+4930"
// does not fall back to 49. A result of 0 means no rate.
TEST_F(rates_test, lookup_takes_the_longest_prefix_of_the_trunk) {
  int r49 = add_rate(1, "49");
  int r491 = add_rate(1, "491");
  int plus49 = add_rate(1, "+49");
  add_rate(2, "4930");
  EXPECT_EQ(rate_lookup(1, s("4917")), r491);
  EXPECT_EQ(rate_lookup(1, s("4927")), r49);
  EXPECT_EQ(rate_lookup(1, s("4930")), r49);  // the other trunk's row not
  EXPECT_EQ(rate_lookup(1, s("+4930")), plus49);
  EXPECT_EQ(rate_lookup(1, s("3312")), 0);
  // "*" fits any number, even an empty one, but only for its own trunk.
  int any = add_rate(1, "*");
  EXPECT_EQ(rate_lookup(1, s("3312")), any);
  EXPECT_EQ(rate_lookup(1, s("")), any);
  EXPECT_EQ(rate_lookup(3, s("4917")), 0);
  EXPECT_TRUE(rates_enabled(1));
  EXPECT_FALSE(rates_enabled(3));
}

// Trailing empty fields are left out, but an empty period stays as ",," when an upfront price
// follows. Names with a comma or quotes are quoted, with inner quotes doubled.
TEST_F(rates_test, export_writes_three_four_or_five_fields) {
  int a = add_rate(1, "49", "0.10");
  rates.set(a, col_name, s("Germany, mobile"), true, false);
  int b = add_rate(1, "1", "0.02");
  rates.set(b, col_name, s("US \"48\""), false, false);
  rates.set(b, col_period, s("30"), true, false);
  int c = add_rate(1, "*", "1.5");
  rates.set(c, col_name, s("rest"), false, false);
  rates.set(c, col_upfront, s("0.05"), true, false);
  add_rate(2, "33");
  EXPECT_EQ(text(rates_export_csv(1)),
            "\"Germany, mobile\",49,0.10\r\n"
            "\"US \"\"48\"\"\",1,0.02,30\r\n"
            "rest,*,1.5,,0.05\r\n");
  EXPECT_EQ(text(rates_export_csv(4)), "");
}

// The heading line is dropped too. A quoted line break spoils only its own row, and the lines
// after it are still read. Prefixes 5, +44 and * remain.
TEST_F(rates_test, import_skips_invalid_lines) {
  rates_import_csv(1, s("name,prefix,price,period,upfront\r\n"
                        "empty prefix,,0.5\r\n"
                        "word,abc,0.5\r\n"
                        "leading point,1,.5\r\n"
                        "trailing point,2,5.\r\n"
                        "ten digits,3,0.1234567891\r\n"
                        "bad upfront,4,0.5,60,x\r\n"
                        "\"two\nlines\",6,0.5\r\n"
                        "broken period,7,0.5,\"6\r\n0\"\r\n"
                        "ok,5,0.5\n"
                        "\"quoted, name\",+44,0.25,,0.05\n"
                        "default,*,2,30"));
  ASSERT_EQ(rates.count(col_trunk, s("1")), 3);
  int ok = rate_lookup(1, s("51"));
  ASSERT_NE(ok, 0);
  EXPECT_EQ(text(rates.get(ok, col_name)), "ok");
  EXPECT_EQ(text(rates.get(ok, col_price)), "0.5");
  int q = rate_lookup(1, s("+4412"));
  ASSERT_NE(q, 0);
  EXPECT_EQ(text(rates.get(q, col_name)), "quoted, name");
  EXPECT_EQ(text(rates.get(q, col_period)), "");
  EXPECT_EQ(text(rates.get(q, col_upfront)), "0.05");
  // Each row is on disk.
  struct stat st;
  EXPECT_EQ(stat(("rates/" + std::to_string(q) + ".xml").c_str(), &st), 0);
}

TEST_F(rates_test, export_import_export_gives_the_same_text) {
  const char* csv =
      "\"a,b\",49,0.10\r\n"
      "\"say \"\"hi\"\"\",1,0.02,30\r\n"
      "rest,*,1.5,,0.05\r\n"
      "full,+33,0.123456789,60,1\r\n";
  rates_import_csv(1, s(csv));
  str first = rates_export_csv(1);
  EXPECT_EQ(text(first), csv);
  rates_clear(1);
  EXPECT_FALSE(rates_enabled(1));
  // The CSV holds no trunk number, so text exported from trunk 1 can be loaded into trunk 2.
  rates_import_csv(2, first);
  EXPECT_EQ(text(rates_export_csv(2)), csv);
}

}  // namespace
