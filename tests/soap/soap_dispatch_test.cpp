// The SOAP endpoint's envelope handling, request table and body limits.
#include <gtest/gtest.h>

#include <string>

#include "../support/pbx_config.h"
#include "bus/envelope.h"
#include "soap/body_limits.h"
#include "soap/soap_http.h"

namespace {

// Drives the SOAP endpoint in-process, from a request body to its status, reason and response.
// post hands a body to soap_http_request; the other helpers build inputs and expected texts. The
// body limits are tested apart, straight on soap_body_check and without a configuration. The two
// dispatch tests run on the pbx_config fixture, since their requests read and write its tables.
struct answer {
  int status = 200;
  std::string reason, response;
};

answer post(const std::string& body) {
  answer a;
  // The answer is copied by length, so a NUL byte in it would reach the comparison; the body going
  // in ends at its first NUL, as it passes through c_str.
  str reason, response;
  soap_http_request(str(body.c_str()), a.status, reason, response, nullptr);
  a.reason.assign(reason.data(), reason.length());
  a.response.assign(response.data(), response.length());
  return a;
}

// With an empty prefix the elements stay bare but the namespace is still bound to x, so a body may
// use x: names. The prefix S gives S:Envelope, xmlns:S and S:Body.
std::string envelope(const std::string& prefix, const std::string& body) {
  std::string p = prefix.empty() ? "" : prefix + ":";
  return "<" + p + "Envelope xmlns:" + (prefix.empty() ? "x" : prefix) +
         "=\"http://schemas.xmlsoap.org/soap/envelope/\"><" + p + "Body>" +
         body + "</" + p + "Body></" + p + "Envelope>";
}

std::string nested(int depth) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += "<a>";
  for (int i = 0; i < depth; ++i) s += "</a>";
  return s;
}

const std::string index_request = "<DBIndex><Table>users</Table></DBIndex>";

std::string index_answer(int next) {
  str e = soap_envelope(str::format(
      "<qmx:DBIndexResponse><Index>%d</Index></qmx:DBIndexResponse>", next));
  return std::string(e.data(), e.length());
}

using soap_dispatch = pbx_config;

// The limit is inclusive: soap_max_depth levels pass and one more fails. Declarations are refused
// even inside a comment or a CDATA section. Unclosed tags pass, so a result of none does not mean
// well-formed XML.
TEST(soap_body_limits, refuses_declarations_and_deep_nesting) {
  struct row {
    std::string body;
    soap_body_fault fault;
  } rows[] = {
      {"<!DOCTYPE x [<!ENTITY a \"b\">]><x/>", soap_body_fault::doctype},
      {"<x><!doctype y></x>", soap_body_fault::doctype},
      {"<x><!-- <!ENTITY a 'b'> --></x>", soap_body_fault::doctype},
      {"<x><![CDATA[<!ENTITY]]></x>", soap_body_fault::doctype},
      {nested(soap_max_depth), soap_body_fault::none},
      {nested(soap_max_depth + 1), soap_body_fault::too_deep},
      {nested(100000), soap_body_fault::too_deep},
      // Empty-element tags, comments and declarations open no level.
      {"<?xml version=\"1.0\"?>" + std::string(200, ' ') + nested(10),
       soap_body_fault::none},
      {"<r>" + std::string(100, 'x') + "<e/><e a=\"/>\"/><!-- <a><a> --></r>",
       soap_body_fault::none},
      {"<a><a><a>", soap_body_fault::none},
      {"", soap_body_fault::none},
  };
  for (const row& r : rows)
    EXPECT_EQ(soap_body_check(str(r.body.c_str())), r.fault)
        << r.body.substr(0, 60);
}

TEST_F(soap_dispatch, envelope_forms_and_outcomes) {
  // Read once before the posts: the indexed rows all expect this same number, so a DBIndex request
  // must report the next row without using it up.
  int next = users.next_row_number();
  struct row {
    std::string body;
    int status;
    std::string reason;
    bool indexed;  // the DBIndex answer, else an empty response
  } rows[] = {
      {envelope("soapenv", index_request), 200, "Ok", true},
      {envelope("S", index_request), 200, "Ok", true},
      {envelope("", index_request), 200, "Ok", true},
      {"<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n" +
           envelope("soap", index_request),
       200, "Ok", true},
      {"<ENVELOPE><BODY>" + index_request + "</BODY></ENVELOPE>", 200, "Ok",
       true},
      {envelope("", "<dbindex><table>users</table></dbindex>"), 200, "Ok",
       true},
      {envelope("", "<x:DBIndex><x:Table>users</x:Table></x:DBIndex>"), 200,
       "Ok", true},
      {"<Envelop><Body>" + index_request + "</Body></Envelop>", 500,
       "Not Implemented", false},
      {"this is no XML", 500, "Not Implemented", false},
      {envelope("", "<Unknown/><Other>x</Other>"), 200, "", false},
      {envelope("", "<DirectedPickupCall/>"), 200, "", false},
      {"<Envelope><Header/></Envelope>", 200, "", false},
      {"<!DOCTYPE e [<!ENTITY lol \"lol\">]>" + envelope("", index_request),
       400, "Bad Request", false},
      {envelope("", nested(soap_max_depth)), 400, "Bad Request", false},
  };
  // The last row fails although nested(soap_max_depth) passes by itself, because Envelope and Body
  // around it add two levels.
  for (const row& r : rows) {
    answer a = post(r.body);
    EXPECT_EQ(a.status, r.status) << r.body;
    EXPECT_EQ(a.reason, r.reason) << r.body;
    EXPECT_EQ(a.response, r.indexed ? index_answer(next) : "") << r.body;
  }
  EXPECT_TRUE(logged_at("SOAP: Unrecognized type Envelop, expect envelope", 5));
  EXPECT_TRUE(logged_at("SOAP: Document type declaration refused", 5));
  EXPECT_TRUE(logged_at("SOAP: Request nested too deeply", 5));
}

// DBGet can return Ann only if the DBSet before it has taken effect, so earlier requests run in
// order even though their answers are dropped.
TEST_F(soap_dispatch, last_request_answers_and_all_run) {
  int row = extensions.new_row(true);
  answer a = post(envelope(
      "",
      "<DBSet><Table>extensions</Table><Index>" + std::to_string(row) +
          "</Index><Column><Name>first_name</Name><Value>Ann</Value></Column>"
          "</DBSet>" +
          index_request + "<DBGet><Table>extensions</Table><Index>" +
          std::to_string(row) +
          "</Index><Column><Name>first_name</Name></Column></DBGet>"));
  EXPECT_EQ(a.status, 200);
  str want = soap_envelope(
      str("<qmx:DBGetResponse><Column><Name>first_name</Name><Value>Ann"
          "</Value></Column></qmx:DBGetResponse>"));
  EXPECT_EQ(a.response, std::string(want.data(), want.length()));
  // want comes from soap_envelope itself and would follow a change there, so the opening and the
  // closing CRLF are pinned as literals too.
  EXPECT_EQ(a.response.rfind("<env:Envelope xmlns:env=", 0), 0u);
  EXPECT_EQ(a.response.substr(a.response.size() - 2), "\r\n");
}

}  // namespace
