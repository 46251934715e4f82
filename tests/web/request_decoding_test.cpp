// Query strings, url-encoded and multipart bodies, the AJAX argument form
// and the escapes of page output.
#include "web/request_decoding.h"

#include <gtest/gtest.h>

#include <string>

#include "web/html_escape.h"

namespace {

std::string text(const str& s) { return std::string(s.data(), s.length()); }

std::map<std::string, std::string> plain(const std::map<str, str>& m) {
  std::map<std::string, std::string> out;
  for (auto& [k, v] : m) out[text(k)] = text(v);
  return out;
}

TEST(request_decoding, query_strings) {
  struct row {
    const char* query;
    std::map<std::string, std::string> expected;
  } rows[] = {
      {"A=1&b=%41+x&c&=5&d=1=2", {{"a", "1"}, {"b", "A x"}, {"1", "2"}}},
      {"x=%zz", {{"x", ""}}},  // an invalid escape is a space, then trimmed
      {"x=a%zzb", {{"x", "a b"}}},
      {"x=%4", {{"x", "%4"}}},
      {"v=a%26b", {{"v", "a&b"}}},
      {"k=+%20v%09+", {{"k", "v"}}},
      {"k=1&k=2", {{"k", "2"}}},
  };
  for (const row& r : rows) {
    std::map<str, str> args;
    parse_query_string(str(r.query), args);
    EXPECT_EQ(plain(args), r.expected) << r.query;
  }
}

TEST(request_decoding, ajax_arguments_keep_case_and_blanks) {
  std::map<str, str> args;
  parse_ajax_arguments(str("Cmd=Make=Call&x=+a%3Db+&=skip&x2"), args);
  EXPECT_EQ(plain(args),
            (std::map<std::string, std::string>{
                {"Cmd", "Make:Call"}, {"x", " a=b "}, {"x2", ""}}));
}

TEST(request_decoding, multipart_fields_trim_only_plain_parts) {
  static const char raw[] =
      "--XyZ\r\n"
      "Content-Disposition: form-data; name=\"title\"\r\n\r\n"
      "  two words \t\r\n"
      "--XyZ\r\n"
      "Content-Disposition: form-data; name=\"file\"; filename=\"a.wav\"\r\n"
      "Content-Type: audio/wav\r\n\r\n"
      " \tRIFF\x00\x01 \t\r\n"
      "--XyZ--\r\n";
  std::string body(raw, sizeof raw - 1);
  std::map<str, str> args;
  ASSERT_TRUE(
      multipart_fields(str(body.data(), int(body.size())), str("XyZ"), args));
  EXPECT_EQ(text(args[str("title")]), "two words");
  EXPECT_EQ(text(args[str("file")]), std::string(" \tRIFF\x00\x01 \t", 10));
  std::map<str, str> none;
  EXPECT_FALSE(multipart_fields(str("--XyZ\r\nno end"), str("XyZ"), none));
}

TEST(escapes, byte_for_byte) {
  EXPECT_EQ(text(html_escape(str("  a  b\r\n <"))),
            "&nbsp;&nbsp;a  b<br>\n&nbsp;&#60;");
  EXPECT_EQ(text(html_escape(str("x\n\ny"))), "x<br>\ny");
  EXPECT_EQ(text(attribute_escape(str("'\"<>&\xc3\xa9"))),
            "&#39;&#34;&#60;&#62;&#38;\xc3\xa9");
  EXPECT_EQ(text(url_encode(str("a b/c~@_.-Z9"))), "a+b%2fc%7e%40_.-Z9");
  EXPECT_EQ(text(backslash_escape(str("a\"b\\c'"))), "a\\\"b\\\\c'");
}

}  // namespace
