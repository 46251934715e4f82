#include "config/csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/text.h"

namespace {

std::vector<std::string> records(const char* text) {
  str buffer(text);
  std::vector<std::string> out;
  while (!buffer.empty()) out.push_back(s(csv_next_line(buffer, ';')));
  return out;
}

std::vector<std::string> fields(const char* text, char sep) {
  str record(text);
  std::vector<std::string> out;
  while (!record.empty()) out.push_back(s(csv_next_field(record, sep)));
  return out;
}

TEST(csv, records) {
  using v = std::vector<std::string>;
  EXPECT_EQ(records("a;b\r\nc"), (v{"a;b", "c"}));
  EXPECT_EQ(records("\"x\ny\";z\nw\n"), (v{"\"x\ny\";z", "w"}));
  EXPECT_EQ(records("\"a\"\"\nb\"\n"),
            (v{"\"a\"\"\nb\""}));  // doubled quote keeps the quoting
  EXPECT_EQ(records("\r\n\n a \r"), (v{"", "", " a "}));
}

TEST(csv, fields) {
  using v = std::vector<std::string>;
  EXPECT_EQ(fields("\"x;y\";z", ';'), (v{"x;y", "z"}));
  EXPECT_EQ(fields("\"a\"junk;b", ';'), (v{"a", "b"}));
  EXPECT_EQ(fields("\"say \"\"hi\"\"\"\tnext", '\t'),
            (v{"say \"hi\"", "next"}));
  EXPECT_EQ(fields("\"open;rest", ';'), (v{"open;rest"}));
  EXPECT_EQ(fields(" a ;;b", ';'), (v{" a ", "", "b"}));
  str record("last;");
  EXPECT_EQ(s(csv_next_field(record, ';')), "last");
  EXPECT_TRUE(record.empty());
  EXPECT_TRUE(csv_next_field(record, ';').empty());
}

}  // namespace

TEST(csv_quote, quotes_only_a_field_with_the_separator_or_a_quote) {
  struct {
    const char *field, *written;
    char separator;
  } cases[] = {
      {"plain", "plain", ','}, {"a,b", "\"a,b\"", ','},
      {"a,b", "a,b", ';'},     {"say \"hi\";", "\"say \"\"hi\"\";\"", ';'},
      {"", "", ','},
  };
  for (const auto& c : cases) {
    str q = csv_quote(str(c.field), c.separator);
    EXPECT_EQ(std::string(q.data(), q.length()), c.written) << c.field;
    // Read back, the field is the same.
    str record = q;
    str back = csv_next_field(record, c.separator);
    EXPECT_EQ(std::string(back.data(), back.length()), c.field);
  }
}

TEST(csv_detect_separator, table) {
  struct {
    const char* text;
    char separator;
  } cases[] = {
      {"\"Mr X\"\t201\n", '\t'},     // quoted first field, then a tab
      {"name,number\n", ','},        // first separator byte of the line
      {"a;b,c", ';'},                // the first one found wins
      {"\"x,y\";z", ';'},            // a separator inside quotes is skipped
      {"\"a\\\",b\"\tc", '\t'},      // a backslash-escaped quote is not closing
      {"\"a\"x,b", ';'},             // any other byte after the quote: default
      {"\"a\n\",b", ';'},            // a line feed ends the search
      {"\"open,never closed", ';'},  // no closing quote
      {"", ';'},                     // empty text
      {"alias\nx,y", ';'},           // first line without a separator
      {"type\talias,x", '\t'},
  };
  for (const auto& c : cases)
    EXPECT_EQ(csv_detect_separator(str(c.text)), c.separator) << c.text;
}
