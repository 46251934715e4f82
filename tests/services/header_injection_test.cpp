// A server's reply may carry "&#13;&#10;" in a value that later stands in a
// header: the reference decodes to CR LF, and the road to the header keeps
// it from starting a header of its own.
#include <gtest/gtest.h>

#include <string>

#include "callcontrol/calling_card_client.h"
#include "callcontrol/trunk_numbers.h"
#include "foundation/xml.h"
#include "services/ivr_node.h"
#include "sip/name_addr.h"
#include "sip/sip_packet.h"

namespace {

std::string s(const str& v) { return std::string(v.data(), v.length()); }

// True when a line of the message text starts with "X-Evil".
bool has_evil_line(const std::string& text) {
  for (size_t at = 0; at != std::string::npos;) {
    size_t line = at == 0 ? 0 : at + 1;
    if (text.compare(line, 6, "X-Evil") == 0) return true;
    at = text.find('\n', line);
  }
  return false;
}

const char evil[] = "&#13;&#10;X-Evil: 1";

// The decision server's destination, as the node routes it: the request
// line and the To of the INVITE that would carry it.
TEST(header_injection, ivr_reply_destination) {
  str id, destination;
  std::string body = std::string(
                         "<Envelope><Body><IVROutput><CallID>k</CallID>"
                         "<Destination>202") +
                     evil + "</Destination></IVROutput></Body></Envelope>";
  ivr_output_read(str(body.c_str()), id, destination);
  ASSERT_EQ(s(destination), "202\r\nX-Evil: 1");
  uri target = make_sip_uri(destination, 0);
  sip_packet invite;
  invite.request = true;
  invite.method = "INVITE";
  invite.request_uri = target;
  invite.to = name_addr(target.to_string());
  invite.from = name_addr(str("<sip:1@h>;tag=1"));
  invite.set_header(str("Subject"), destination);
  std::string text = s(invite.to_string(false));
  EXPECT_FALSE(has_evil_line(text)) << text;
}

// The calling-card server's From for the outgoing leg is refused whole.
TEST(header_injection, calling_card_from) {
  std::string body = std::string(
                         "<Envelope><Body><CallingCardCredit><CallID>k</CallID>"
                         "<From>&lt;sip:1@h&gt;") +
                     evil + "</From></CallingCardCredit></Body></Envelope>";
  calling_card_reply_values v = calling_card_reply_parse(str(body.c_str()));
  ASSERT_EQ(s(v.from), "<sip:1@h>\r\nX-Evil: 1");
  EXPECT_FALSE(calling_card_from_usable(v.from));
  EXPECT_TRUE(calling_card_from_usable(str("<sip:1@h>")));
}

}  // namespace
