// The HTML table of an account's registrations: titles, escaped values,
// the check-sync link, expired rows deleted rather than listed.
#include "webadmin/registration_list.h"

#include <string>

#include "../config/account_fixture.h"
#include "bus/queues.h"
#include "callcontrol/registrar.h"
#include "config/schema.h"
#include "foundation/run_locks.h"

namespace {

// Registers an extension through register_account and checks the HTML table that
// registrations_html builds from the stored row. The fixture creates the domain and the extension
// and holds ctrl_run_mutex from SetUp to TearDown. The test then moves the row's expiry into the
// past and renders again, which shows that listing also changes the table.
std::string text_of(const str& t) { return std::string(t.data(), t.length()); }

class RegistrationList : public account_fixture {
 protected:
  void SetUp() override {
    account_fixture::SetUp();
    srv_queue.clear();
    ctrl_run_mutex.lock();
    int dom = add_domain("localhost");
    alice = add_extension(dom, {"101"}, "Alice");
    // The account number is a row in users; the password and address settings belong to the
    // extension row named by its id column.
    extensions.set(users.get(alice, col_id).to_int(), col_password,
                   str("s3cret<&>"), false, false);
    extensions.set(users.get(alice, col_id).to_int(), col_auth_adr,
                   str("10.0.0.0/8"), false, false);
  }
  void TearDown() override {
    ctrl_run_mutex.unlock();
    // Both queues outlive the fixture, so they are emptied to keep entries from reaching the next
    // test.
    srv_queue_timeout.clear();
    srv_queue.clear();
    account_fixture::TearDown();
  }
  // The transport set here is what the list shows in brackets behind the contact.
  register_request_info request(const char* from, const char* to,
                                const char* contact, const char* expires,
                                const char* call_id) {
    register_request_info r;
    r.call_id = call_id;
    r.cseq = 1;
    r.from = from;
    r.to = to;
    r.contact = contact;
    r.expires = expires;
    r.transport = "udp:10.0.0.5:5060";
    return r;
  }
  int alice = 0;
};

TEST_F(RegistrationList, HtmlListOfAnAccountsRegistrations) {
  // Before any registration there is no table, not even its title row.
  EXPECT_EQ(text_of(registrations_html(alice, str("/x"), str("a"), str("b"),
                                       str("c"), str("d"), str("e"), str("f"))),
            "");
  register_account(request("<sip:101@localhost>", "<sip:101@localhost>",
                           "<sip:101@a>", "60", "c1"));
  // The row number is needed for the check-sync link, so the row is found again by its call id.
  int row = registrations.find(col_callid, str("c1"));
  registrations.set(row, col_user_agent, str("P<1>"), false, false);
  std::string html =
      text_of(registrations_html(alice, str("/x"), str("a"), str("b"), str("c"),
                                 str("d"), str("e"), str("f")));
  // The titles do not appear in argument order: d and e come first, then a, b and c, and f heads
  // the link column.
  EXPECT_EQ(html.rfind("<TABLE><TBODY>\r\n<TR><TD>d</TD><TD>e</TD><TD>a</TD>"
                       "<TD>b</TD><TD>c</TD><TD>f</TD></TR>\r\n<TR><TD>"
                       "REGISTER</TD><TD>101</TD><TD>sip:101@a "
                       "(udp:10.0.0.5:5060)</TD><TD>P&#60;1&#62;</TD><TD>",
                       0),
            0u)
      << html;
  EXPECT_NE(html.find("<TD><A href=\"/x?checksync=" + std::to_string(row) +
                      "\">check-sync</A></TD></TR>\r\n</TBODY></TABLE>\r\n"),
            std::string::npos);
  // An expired row is deleted and not listed.
  rtimestamp past = rtimestamp::now();
  past += rtimestamp::from_s(-5);
  // The expiry is stored as hexadecimal text; five seconds in the past is enough to count as
  // expired.
  registrations.set(row, col_date, past.to_hex(), false, false);
  // Now the table's frame is returned with nothing in it, unlike the result for an account that
  // never registered.
  EXPECT_EQ(text_of(registrations_html(alice, str("/x"), str("a"), str("b"),
                                       str("c"), str("d"), str("e"), str(""))),
            "<TABLE><TBODY>\r\n</TBODY></TABLE>\r\n");
  // Rendering itself removed the row; no separate cleanup was called.
  EXPECT_EQ(registrations.size(), 0);
}

}  // namespace
