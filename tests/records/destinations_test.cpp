// The destinations: choice of form, the file form, the SOAP body and request,
// the TCP and SQL hand-overs.
#include <cstdlib>

#include "../support/shell.h"
#include "bus/envelope.h"
#include "foundation/date_text.h"
#include "foundation/files.h"
#include "foundation/timezone.h"
#include "records/cdr_queue.h"
#include "records/sql_client.h"
#include "records_fixture.h"

namespace {

// Hands call records to cdr_output and looks where they end up: in the web queue, in the SQL queue
// or in files below the working folder. Nothing is sent, so the tests read the requests as they
// were queued.
struct destinations_test : records_fixture {
  void SetUp() override {
    records_fixture::SetUp();
    // Lines that could not be written wait in a queue that outlives a test, and later lines wait
    // behind them; a leftover would hold up the files of the next test.
    cdr_queue_clear();
    // A made-up zone two hours ahead of UTC without summer time, so that expected local times do
    // not depend on the machine's zone data.
    timezones_parse(
        str("<timezones><zone name=\"Test/Plus2\"><gmt_offset>7200"
            "</gmt_offset><dst_offset>0</dst_offset></zone></timezones>"));
  }
  void set_domain_destination(const char* value) {
    domains.set(domain, col_cdr_adr, str(value), false, false);
  }
  // Returns an empty request when none is queued: the test then fails on its comparisons instead
  // of reading the front of an empty container.
  static web_request only_request() {
    EXPECT_EQ(web_requests.size(), 1u);
    return web_requests.empty() ? web_request() : web_requests.front();
  }
  // xmllint ends with 0 when the text parses as XML. Any other end counts as a failure, a missing
  // xmllint too.
  static bool passes_xmllint(const std::string& xml) {
    std::string path = "envelope.xml";
    {
      // The inner block closes the stream, which writes the text out before xmllint opens the
      // file.
      std::ofstream out(path, std::ios::binary);
      out << xml;
    }
    return std::system(("xmllint --noout " + path + " 2>/dev/null").c_str()) ==
           0;
  }
};

TEST_F(destinations_test, choice_of_destination) {
  struct {
    const char* domain_value;
    const char* setting;
    int mode;  // -1: nothing queued
    const char* address;
  } cases[] = {
      {"cdr:127.0.0.1:13001", "cdr:127.0.0.1:13002", web_mode_plain,
       "127.0.0.1:13001"},
      {"", "cdr:127.0.0.1:13002", web_mode_plain, "127.0.0.1:13002"},
      {"", "", -1, ""},
      {"cdr:127.0.0.1", "", web_mode_plain, "127.0.0.1:12000"},
      {"cdr:127.0.0.1:0", "", web_mode_plain, "127.0.0.1:12000"},
      {"cdr::127.0.0.1:13000", "", web_mode_plain, "127.0.0.1:13000"},
      {":cdr:127.0.0.1:13000", "", web_mode_plain, "127.0.0.1:13000"},
      {"http://127.0.0.1:8080/cdr", "", web_mode_http, "127.0.0.1:8080"},
      {"https://127.0.0.1/cdr", "", web_mode_https, "127.0.0.1:443"},
      {"CDR:127.0.0.1", "", -1, ""},
      {"sql:127.0.0.1", "", -1, ""},
      {"file:/any/path", "", -1, ""},
  };
  for (auto& c : cases) {
    // Each case must start with an empty queue, as only_request insists on exactly one entry.
    // sql_requests is left to grow, which lets the check after the loop prove that one case alone
    // reached it.
    web_requests.clear();
    set_domain_destination(c.domain_value);
    set(test_setting_soap_cdr_adr, c.setting);
    cdr_values v = cdr_args().values();
    cdr_output(v);
    if (c.mode < 0) {
      EXPECT_TRUE(web_requests.empty()) << c.domain_value;
      continue;
    }
    web_request r = only_request();
    EXPECT_EQ(r.mode, c.mode) << c.domain_value;
    EXPECT_EQ(std_text(r.address), c.address) << c.domain_value;
  }
  EXPECT_EQ(count_log("HTTP address is empty"), 1);
  EXPECT_EQ(log_level_of_text("HTTP address is empty"), 2);
  ASSERT_EQ(sql_requests.size(), 1u);
  // The sql case names no port and gets 1433.
  EXPECT_EQ(std_text(sql_requests.front().address), "127.0.0.1:1433");
  // The SQL queue is global too; emptying it lets the next test count from zero.
  sql_client_reset();
}

// Domain 77 has no row, so there is no destination to read from it. The record is still sent by
// the setting, with an empty Domain element instead of a missing one.
TEST_F(destinations_test, a_domain_that_names_no_row_uses_the_setting) {
  set(test_setting_soap_cdr_adr, "http://127.0.0.1:8080/cdr");
  cdr_args a;
  a.domain = "77";
  cdr_output(a.values());
  web_request r = only_request();
  EXPECT_NE(std_text(r.body).find("<Domain></Domain>"), std::string::npos);
}

TEST_F(destinations_test, tcp_line_has_one_crlf_and_the_log_none) {
  set_domain_destination("cdr:127.0.0.1:13000");
  set(test_setting_timezone, "Test/Plus2");
  cdr_args a;
  a.timestamp = "1766745600";
  cdr_output(a.values());
  web_request r = only_request();
  // 1766745600 is 10:40:00 UTC on 26 December 2025; the zone adds 7200 seconds, which gives
  // 12:40:00 in the line.
  EXPECT_EQ(std_text(r.body), "20251226124000  101   5551234   65\r\n");
  // The plain form sends the body alone, so path and headers stay empty.
  EXPECT_TRUE(r.path.empty());
  EXPECT_TRUE(r.headers.empty());
  EXPECT_EQ(r.completion, &cdr_request_done);
  auto extras = log_extras("SOAP: Store CDR in cdr:127.0.0.1:13000");
  ASSERT_EQ(extras.size(), 1u);
  EXPECT_EQ(extras[0], "20251226124000  101   5551234   65");
  EXPECT_EQ(log_level_of_text("SOAP: Store CDR in cdr:127.0.0.1:13000"), 9);
}

TEST_F(destinations_test, sql_statement_reaches_the_queue) {
  set_domain_destination("sql:127.0.0.1:3306");
  set(test_setting_mysql_table_name, "cdr");
  cdr_args a;
  // The quote would end an SQL literal early if it were not escaped. The comparison below only
  // shows that the text of cdr_sql_insert reaches the queue unchanged, not how it is escaped.
  a.from = "O'Brien";
  cdr_values v = a.values();
  cdr_output(v);
  ASSERT_EQ(sql_requests.size(), 1u);
  EXPECT_EQ(std_text(sql_requests.front().address), "127.0.0.1:3306");
  EXPECT_EQ(std_text(sql_requests.front().statement),
            std_text(cdr_sql_insert(v)));
  EXPECT_EQ(sql_undelivered(), 1);
  sql_client_reset();
  EXPECT_TRUE(web_requests.empty());
}

// Only the word "file" counts in the destination; the path behind it is ignored and the name comes
// from the setting. $m becomes example.com, and missing folders are made on the way. Records may
// hold private numbers, so files get 0600 and folders 0700.
TEST_F(destinations_test, file_form_appends_lines_owner_only) {
  set_domain_destination("file:/ignored/path");
  set(test_setting_cdr_file_name, "recs/$m/x.csv");
  set(test_setting_cdr_format, "$i$e");
  cdr_args a;
  cdr_output(a.values());
  a.call_id = "call-2@pbx";
  cdr_output(a.values());
  EXPECT_EQ(read_whole_file("recs/example.com/x.csv"),
            "call-1@pbx,101\r\ncall-2@pbx,101\r\n");
  EXPECT_EQ(file_mode("recs/example.com/x.csv"), 0600);
  EXPECT_EQ(file_mode("recs/example.com"), 0700);
  EXPECT_EQ(file_mode("recs"), 0700);
  EXPECT_EQ(access("ignored", F_OK), -1);
}

// With no file name set, the name is built from the domain and the date. The first three words of
// zone_time_text are the parts of the date, joined without a separator. The domain's own zone
// decides which day it is.
TEST_F(destinations_test, file_form_names_by_the_domain_zone) {
  set_domain_destination("file");
  domains.set(domain, col_tz, str("Test/Plus2"), false, false);
  cdr_output(cdr_args().values());
  str t =
      zone_time_text(static_cast<unsigned>(now_seconds()), str("Test/Plus2"));
  std::string name = "cdr/example.com/" + std_text(t.word(0, str::space)) +
                     std_text(t.word(1, str::space)) +
                     std_text(t.word(2, str::space)) + ".csv";
  EXPECT_EQ(file_mode(name), 0600) << name;
}

TEST_F(destinations_test, file_form_refusals_and_failures) {
  set_domain_destination("file");
  // Empty after trimming: nothing written, nothing logged.
  set(test_setting_cdr_file_name, " \t");
  cdr_output(cdr_args().values());
  EXPECT_EQ(count_log_prefix("Could not"), 0);
  // A ".." segment in the expanded name.
  set(test_setting_cdr_file_name, "cdr/../../x.csv");
  cdr_output(cdr_args().values());
  // A refused name is logged without an errno because no system call has failed; compare the
  // blocked path further down, which has one.
  EXPECT_EQ(count_log("Could not open cdr/../../x.csv for writing"), 1);
  EXPECT_EQ(access("../x.csv", F_OK), -1);
  // A domain name that would leave the folder.
  set(test_setting_cdr_file_name, "$c/$m.csv");
  // $c/$m.csv expands to cdr/../evil.csv, which would land beside the cdr folder. The check must
  // therefore look at the expanded name, not at the pattern.
  domains.set(domain, col_name, str("../evil"), false, false);
  cdr_output(cdr_args().values());
  EXPECT_EQ(count_log("Could not open cdr/../evil.csv for writing"), 1);
  EXPECT_EQ(access("evil.csv", F_OK), -1);
  // An unwritable place.
  ASSERT_TRUE(write_file(str("x"), str("blocker")));
  set(test_setting_cdr_file_name, "blocker/y.csv");
  cdr_output(cdr_args().values());
  // blocker is a plain file where a folder is needed, which Linux reports as error 20, ENOTDIR.
  EXPECT_EQ(log_level_of_text("Could not open blocker/y.csv for writing "
                              "(errno=20, Not a directory)"),
            0);
  // The line waits for the place to be writable, and later lines behind it.
  EXPECT_EQ(cdr_queue_size(), 1);
  // True means that the line was accepted, not that it is on disk: sub/z.csv could be written, yet
  // it waits behind the blocked line. The blanks and line ends around the name are trimmed, and a
  // "." segment is allowed.
  EXPECT_TRUE(cdr_write_file(str(" sub/./z.csv\r\n"), str("line")));
  EXPECT_EQ(read_whole_file("sub/z.csv"), "");
  unlink("blocker");
  // With the blocker gone, the folder can be made in its place and one flush writes both waiting
  // lines.
  cdr_queue_flush();
  EXPECT_EQ(cdr_queue_size(), 0);
  EXPECT_NE(read_whole_file("blocker/y.csv"), "");
  // A relative name may point anywhere the administrator wants.
  EXPECT_EQ(read_whole_file("sub/z.csv"), "line");
  EXPECT_FALSE(cdr_write_file(str("   "), str("line")));
  // The length 3 is given because the text holds a zero byte. A C file call would stop at that
  // byte and open "a" instead, so such a name is refused.
  EXPECT_FALSE(cdr_write_file(str("a\0b", 3), str("line")));
}

TEST_F(destinations_test, soap_request_and_log) {
  set_domain_destination("http://127.0.0.1:8080/cdr");
  cdr_args a;
  cdr_output(a.values());
  web_request r = only_request();
  EXPECT_EQ(r.mode, web_mode_http);
  EXPECT_EQ(std_text(r.address), "127.0.0.1:8080");
  EXPECT_EQ(std_text(r.path), "/cdr");
  EXPECT_EQ(std_text(r.method), "POST");
  EXPECT_EQ(std_text(r.headers),
            "SOAPAction: CDR\r\nContent-Type: text/xml\r\n");
  EXPECT_EQ(r.completion, &cdr_request_done);
  // The body must be the envelope around cdr_soap_body and nothing else; what is inside is checked
  // by soap_body_elements.
  EXPECT_EQ(std_text(r.body),
            std_text(soap_envelope(cdr_soap_body(a.values()))));
  auto extras = log_extras("SOAP: Store CDR in http://127.0.0.1:8080/cdr");
  ASSERT_EQ(extras.size(), 1u);
  EXPECT_EQ(extras[0], std_text(r.body));
  // Not logged when level 9 of category 9 is off.
  web_requests.clear();
  set_log_level(8);
  cdr_output(a.values());
  // The count stays at the one entry of the first output, while the request itself is queued
  // again: the log level must not decide about sending.
  EXPECT_EQ(log_extras("SOAP: Store CDR in http://127.0.0.1:8080/cdr").size(),
            1u);
  EXPECT_EQ(web_requests.size(), 1u);
}

// Elements without a value are mostly left out, so each case lists the whole body and thereby also
// proves which ones are absent.
TEST_F(destinations_test, soap_body_elements) {
  set(test_setting_timezone, "Test/Plus2");
  int carrier2 = trunks.new_row(false);
  trunks.set(carrier2, col_name, str("second"), true, false);
  struct body_case {
    const char* what;
    // A plain function pointer takes only lambdas without captures, so the row numbers that exist
    // at run time come in as parameters.
    void (*change)(cdr_args&, int alice, int bob, int trunk2);
    const char* body;
  };
  const std::string head =
      "<qmx:CDR><CallID>call-1@pbx</CallID><Type>extcall</Type>"
      "<Domain>example.com</Domain>";
  body_case cases[] = {
      {"plain answered call", [](cdr_args& a, int, int, int) {},
       "<Language>en</Language><From>&quot;Alice&quot; "
       "&lt;sip:101@example.com&gt;;tag=1</From>"
       "<To>&lt;sip:5551234@example.com&gt;</To><Extension>101</Extension>"
       "<Number>5551234</Number><FromUser>101@example.com</FromUser>"
       "<ToTrunk>carrier</ToTrunk><TimeStart>1766745600</TimeStart>"
       "<LocalTime>20251226124000</LocalTime><TimeConnected>65"
       "</TimeConnected><TimeAnswered>65</TimeAnswered><DurationHHMMSS>"
       "0:01:05</DurationHHMMSS><Duration>65</Duration><StatisticsForward>"
       "rtp-this</StatisticsForward><StatisticsReverse>rtp-other"
       "</StatisticsReverse><CMC>77</CMC><RecordLocation>a.wav b.wav"
       "</RecordLocation></qmx:CDR>"},
      {"talk with hold, every account and trunk, escaping",
       [](cdr_args& a, int alice, int bob, int trunk2) {
         // Times come in milliseconds: 3725000 gives 3725 seconds or 1:02:05, and the 25000 on
         // hold are taken off for TimeAnswered, 3700.
         a.talk = "3725000";
         a.hold = "25000";
         a.lang = "";
         // Holds all five characters that XML reserves.
         a.from = "<a&b'\"c>";
         a.to = "<sip:200@example.com>";
         a.other_account = str(bob, 1);
         a.service_account = str(bob, 1);
         a.charged_account = str(alice, 1);
         // Once a charged account is set, ChargeNumber is written even when empty; the other cases
         // have no charge elements at all.
         a.charged_number = "";
         a.trunk = str(trunk2, 1);
         a.stat_this = a.stat_other = a.cmc = a.rec = "";
       },
       "<From>&lt;a&amp;b&apos;&quot;c&gt;</From>"
       "<To>&lt;sip:200@example.com&gt;</To><Extension>101</Extension>"
       "<Number>200</Number><FromUser>101@example.com</FromUser>"
       "<ToUser>102@example.com</ToUser><IvrUser>102@example.com</IvrUser>"
       "<FromTrunk>second</FromTrunk><ToTrunk>carrier</ToTrunk>"
       "<ChargeAccount>101@example.com</ChargeAccount><ChargeNumber>"
       "</ChargeNumber><TimeStart>1766745600</TimeStart>"
       "<LocalTime>20251226124000</LocalTime><TimeConnected>3725"
       "</TimeConnected><TimeAnswered>3700</TimeAnswered><DurationHHMMSS>"
       "1:02:05</DurationHHMMSS><Duration>3725</Duration></qmx:CDR>"},
      {"other leg only, unanswered, emergency time stamp",
       [](cdr_args& a, int, int bob, int) {
         // Without a first account the other one supplies the extension, 102, and the number is
         // taken from the From address instead of To.
         a.account = "";
         a.other_account = str(bob, 1);
         a.from = "<sip:5550000@example.com>";
         a.talk = "";
         // The fraction stays in TimeStart but is dropped for LocalTime.
         a.timestamp = "1766745600.123";
         a.other_trunk = a.lang = a.stat_this = a.stat_other = a.cmc = a.rec =
             "";
       },
       "<From>&lt;sip:5550000@example.com&gt;</From>"
       "<To>&lt;sip:5551234@example.com&gt;</To><Extension>102</Extension>"
       "<Number>5550000</Number><ToUser>102@example.com</ToUser>"
       "<TimeStart>1766745600.123</TimeStart>"
       "<LocalTime>20251226124000</LocalTime></qmx:CDR>"},
      {"no account",
       [](cdr_args& a, int, int, int) {
         // With no account on either side there is no own extension, so Extension, Number and the
         // user elements are all missing.
         a.account = "";
         a.other_trunk = a.lang = a.stat_this = a.stat_other = a.cmc = a.rec =
             a.talk = "";
       },
       "<From>&quot;Alice&quot; &lt;sip:101@example.com&gt;;tag=1</From>"
       "<To>&lt;sip:5551234@example.com&gt;</To>"
       "<TimeStart>1766745600</TimeStart>"
       "<LocalTime>20251226124000</LocalTime></qmx:CDR>"},
  };
  for (auto& c : cases) {
    cdr_args a;
    // Set before the change, so that a case can still put in a time stamp of its own.
    a.timestamp = "1766745600";
    c.change(a, alice, bob, carrier2);
    str body = cdr_soap_body(a.values());
    EXPECT_EQ(std_text(body), head + c.body) << c.what;
    EXPECT_TRUE(passes_xmllint(std_text(soap_envelope(body)))) << c.what;
  }
}

}  // namespace
