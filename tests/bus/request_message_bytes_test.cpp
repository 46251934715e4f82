// The bytes of the in-dialog request, system and presence messages through
// the real builders, and the SendMessage reader, as tables of golden texts.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "bus/envelope.h"
#include "bus/in_dialog_messages.h"
#include "bus/password_messages.h"
#include "bus/system_messages.h"
#include "bus_fixture.h"

namespace {

using namespace bus_test;

struct golden {
  const char* what;
  std::function<void()> build;
  const char* element;
};

class RequestMessageBytes : public BusTables {
 protected:
  static std::string posted(std::deque<str>& q, mutex& m) {
    m.lock();
    std::string out = q.size() == 1 ? s(q.front()) : "<count>";
    q.clear();
    m.unlock();
    return out;
  }
  void check(const std::vector<golden>& cases, bool to_core) {
    for (const golden& g : cases) {
      g.build();
      std::string got = to_core ? posted(srv_queue, srv_queue_mutex)
                                : posted(ctrl_queue, ctrl_queue_mutex);
      str element(g.element);
      std::string want =
          s(to_core ? soap_envelope(element) : soap_core_envelope(element));
      EXPECT_EQ(got, want) << g.what;
    }
  }
};

TEST_F(RequestMessageBytes, ApplicationCommands) {
  check(
      {
          {"SendReinvite, texts escaped",
           [] { send_reinvite("c@h#t", "\"A&B\" <sip:1@x>", "<sip:2@x>"); },
           "<qmx:SendReinvite><CallID>c@h#t</CallID>"
           "<From>&quot;A&amp;B&quot; &lt;sip:1@x&gt;</From>"
           "<To>&lt;sip:2@x&gt;</To></qmx:SendReinvite>"},
          {"SendAOC", [] { send_aoc("c#t", "AOC-D;1<2"); },
           "<qmx:SendAOC><CallID>c#t</CallID><AOC>AOC-D;1&lt;2</AOC>"
           "</qmx:SendAOC>"},
          {"SendNotify, empty type still written",
           [] { send_notify("r1", "check-sync", "", ""); },
           "<qmx:SendNotify><CallID>r1</CallID><Event>check-sync</Event>"
           "<Type></Type><Body></Body></qmx:SendNotify>"},
          {"SendMessage: IDs as a set, headers by name, quoted attribute",
           [] {
             send_message(
                 {str("b"), str("a"), str("b")}, "MESSAGE", "<sip:201@x>",
                 "<sip:202@x>", "k@pbx", "text/plain", "x<y",
                 {{str("Subject"), str("hi & bye")}, {str("A\"q"), str("v")}});
           },
           "<qmx:SendMessage><ID>a</ID><ID>b</ID><CallID>k@pbx</CallID>"
           "<From>&lt;sip:201@x&gt;</From><To>&lt;sip:202@x&gt;</To>"
           "<Method>MESSAGE</Method><Type>text/plain</Type>"
           "<Body>x&lt;y</Body>"
           "<OtherHeader name=\"A&quot;q\">v</OtherHeader>"
           "<OtherHeader name=\"Subject\">hi &amp; bye</OtherHeader>"
           "</qmx:SendMessage>"},
          {"SendRefer without Registration",
           [] { send_refer("c#t", "sip:u", "<sip:1@x>", "<sip:2@x>", "", ""); },
           "<qmx:SendRefer><CallID>c#t</CallID><URI>sip:u</URI>"
           "<From>&lt;sip:1@x&gt;</From><To>&lt;sip:2@x&gt;</To>"
           "<OutboundProxy></OutboundProxy></qmx:SendRefer>"},
          {"SendRefer with Registration",
           [] { send_refer("c", "u", "f", "t", "p", "r&1"); },
           "<qmx:SendRefer><CallID>c</CallID><URI>u</URI><From>f</From>"
           "<To>t</To><OutboundProxy>p</OutboundProxy>"
           "<Registration>r&amp;1</Registration></qmx:SendRefer>"},
          {"MoveIVR", [] { send_move_ivr("o#1", "n#<2>"); },
           "<qmx:MoveIVR><From>o#1</From><To>n#&lt;2&gt;</To></qmx:MoveIVR>"},
          {"DNSRequest: Type as it is, left out when empty",
           [] { send_dns_request("a&b.example", "x<y", ""); },
           "<qmx:DNSRequest><Adr>a&amp;b.example</Adr><Arg>x&lt;y</Arg>"
           "</qmx:DNSRequest>"},
          {"DNSRequest with Type", [] { send_dns_request("h", "", "srv"); },
           "<qmx:DNSRequest><Adr>h</Adr><Type>srv</Type><Arg></Arg>"
           "</qmx:DNSRequest>"},
          {"SendPassword: empty name and password left out",
           [] { send_password("201@h", "", ""); },
           "<qmx:SendPassword><Index>201@h</Index></qmx:SendPassword>"},
          {"SendPassword with both",
           [] { send_password("201@h", "201", "p&w"); },
           "<qmx:SendPassword><Index>201@h</Index><Username>201</Username>"
           "<Password>p&amp;w</Password></qmx:SendPassword>"},
      },
      true);
}

TEST_F(RequestMessageBytes, CoreMessages) {
  check(
      {
          {"Message, every child escaped",
           [] {
             soap_message("<sip:201@x>;tag=1", "<sip:202@x>", "text/plain",
                          "a&b", "s<", "r1");
           },
           "<qmx:Message><From>&lt;sip:201@x&gt;;tag=1</From>"
           "<To>&lt;sip:202@x&gt;</To><Type>text/plain</Type>"
           "<Body>a&amp;b</Body><Subject>s&lt;</Subject><Id>r1</Id>"
           "</qmx:Message>"},
          {"DNSResponse", [] { soap_dns_response("h", "SRV", "1.2.3.4", "a"); },
           "<qmx:DNSResponse><Adr>h</Adr><Type>SRV</Type>"
           "<Result>1.2.3.4</Result><Arg>a</Arg></qmx:DNSResponse>"},
          {"RequestPassword",
           [] { soap_request_password("201@h&i", "201", "h&i"); },
           "<qmx:RequestPassword><Index>201@h&amp;i</Index><User>201</User>"
           "<Domain>h&amp;i</Domain></qmx:RequestPassword>"},
          {"PublishPresence: the document in env:Body",
           [] {
             soap_publish_presence("abc123", "201", "h", "application/pidf+xml",
                                   "<p a=\"&\"/>");
           },
           "<qmx:PublishPresence><Index>abc123</Index><User>201</User>"
           "<Domain>h</Domain><Type>application/pidf+xml</Type>"
           "<env:Body>&lt;p a=&quot;&amp;&quot;/&gt;</env:Body>"
           "</qmx:PublishPresence>"},
          {"PublishPresence of an end: empty type and body still written",
           [] { soap_publish_presence("abc123", "201", "h", "", ""); },
           "<qmx:PublishPresence><Index>abc123</Index><User>201</User>"
           "<Domain>h</Domain><Type></Type><env:Body></env:Body>"
           "</qmx:PublishPresence>"},
      },
      false);
}

// What the core's handler reads back: the IDs ordered once each, the last
// value of a repeated header name, names with a double quote and prefixes.
TEST_F(RequestMessageBytes, SendMessageReadBack) {
  send_message({str("r2"), str("r1")}, "MESSAGE", "f", "t", "k", "ty", "b&",
               {{str("X\"y"), str("1")}});
  srv_queue_mutex.lock();
  std::string text = s(srv_queue.front());
  srv_queue.clear();
  srv_queue_mutex.unlock();
  size_t open = text.find("<qmx:SendMessage>") + 17;
  size_t close = text.find("</qmx:SendMessage>");
  send_message_content c =
      read_send_message(str(text.substr(open, close - open).c_str()));
  EXPECT_EQ(c.registrations, (std::set<str>{str("r1"), str("r2")}));
  EXPECT_EQ(s(c.body), "b&");
  EXPECT_EQ(s(c.headers[str("X\"y")]), "1");

  // A thousand IDs and a thousand headers all reach the reader.
  std::set<str> ids;
  std::map<str, str> headers;
  for (int i = 0; i < 1000; ++i) {
    ids.insert(str::format("id%d", i));
    headers[str::format("X-H%d", i)] = str::format("v&%d", i);
  }
  send_message(ids, "MESSAGE", "f", "t", "k", "ty", "b", headers);
  srv_queue_mutex.lock();
  text = s(srv_queue.front());
  srv_queue.clear();
  srv_queue_mutex.unlock();
  open = text.find("<qmx:SendMessage>") + 17;
  close = text.find("</qmx:SendMessage>");
  send_message_content many =
      read_send_message(str(text.substr(open, close - open).c_str()));
  EXPECT_EQ(many.registrations, ids);
  EXPECT_EQ(many.headers, headers);
  EXPECT_EQ(s(many.body), "b");

  send_message_content repeated = read_send_message(
      str("<ID>b</ID><ID>a</ID><ID>b</ID><CallID>k</CallID>"
          "<OtherHeader name=\"Subject\">one</OtherHeader>"
          "<q:OtherHeader name='Subject'>two &amp; more</q:OtherHeader>"
          "<OtherHeader name=\"Priority\">urgent</OtherHeader>"));
  EXPECT_EQ(repeated.registrations, (std::set<str>{str("a"), str("b")}));
  ASSERT_EQ(repeated.headers.size(), 2u);
  EXPECT_EQ(s(repeated.headers[str("Subject")]), "two & more");
  EXPECT_EQ(s(repeated.headers[str("Priority")]), "urgent");
}

}  // namespace
