// Which trunk an incoming request comes from.
#include "registrar/trunk_identify.h"

#include <gtest/gtest.h>

#include "config/global_number.h"
#include "foundation/hash.h"
#include "trunk_fixture.h"

using namespace trunk_testing;

namespace {

// A number in global form: country code and area code in front.
str test_global_number(const str& country, const str& area, const str& n) {
  if (n.left(1) == "+") return n;
  return str("+") + country + area + n;
}

struct trunk_spec {
  const char* name;
  const char* account = "";
  const char* registrar = "";
  std::vector<const char*> trusted;
  const char* domains = "";
  const char* did = "";
  const char* direction = "";
  const char* registrar_source = "";  // address of the last 2xx to REGISTER
};

class trunk_identify : public trunk_test {
 protected:
  void SetUp() override {
    trunk_test::SetUp();
    saved_formatter = global_number_formatter;
    global_number_formatter = test_global_number;
  }
  void TearDown() override {
    global_number_formatter = saved_formatter;
    trunk_test::TearDown();
  }
  void add(const trunk_spec& s) {
    setup({{"Name", s.name},
           {"Domains", s.domains},
           {"DID", s.did},
           {"Direction", s.direction},
           {"CountryCode", "1"},
           {"AreaCode", "212"}});
    trunk& k = t(s.name);
    k.account = str(s.account);
    k.registrar = str(s.registrar);
    if (*s.registrar_source)
      k.registrar_source = ip_from_text(str(s.registrar_source));
    k.make_ids();
    std::set<str> trusted;
    for (const char* e : s.trusted) trusted.insert(str(e));
    k.set_trusted(trusted);
  }
  str identify(const std::string& request_uri, const char* from_uri,
               const char* source, int port, int transport = 1) {
    std::string msg = "INVITE " + request_uri +
                      " SIP/2.0\r\nVia: SIP/2.0/UDP 1.2.3.4;branch=z9hG4bKx"
                      "\r\nFrom: <" +
                      from_uri +
                      ">;tag=1\r\nTo: <sip:x@y>\r\nCall-ID: c\r\nCSeq: 1 "
                      "INVITE\r\nContent-Length: 0\r\n\r\n";
    sip_packet p;
    p.parse(to_str(msg));
    p.source.address = ip_from_text(str(source));
    p.source.port = port;
    p.transport = transport;
    return find_trunk(p);
  }
  global_number_format saved_formatter = nullptr;
};

}  // namespace

TEST_F(trunk_identify, rules) {
  struct row {
    const char* what;
    std::vector<trunk_spec> trunks;
    std::string request_uri;  // "LINE:n" is replaced by trunk n's line id
    const char* from;
    const char* source;
    int port;
    const char* expected;
    const char* log_line;
  };
  std::vector<row> rows = {
      {"line rule beats an address match",
       {{"1", "", "", {"udp:203.0.113.2:5060"}}, {"2"}},
       "sip:x@203.0.113.2;line=LINE:2",
       "sip:a@b",
       "203.0.113.2",
       5060,
       "2",
       "Identify trunk (line match) 2"},
      {"unknown line falls through",
       {{"1", "", "", {"udp:203.0.113.2:5060"}}},
       "sip:x@203.0.113.2;line=deadbeef",
       "sip:a@b",
       "203.0.113.2",
       5060,
       "1",
       "Identify trunk (IP address/port match) 1"},
      {"2 and 10 on one address",
       {{"2", "", "", {"udp:203.0.113.2:5060"}},
        {"10", "", "", {"udp:203.0.113.2:5060"}}},
       "sip:x@pbx",
       "sip:a@b",
       "203.0.113.2",
       5060,
       "2",
       "Identify trunk (IP address/port match) 2"},
      {"address of A with a DID of B",
       {{"1", "", "", {"udp:203.0.113.2:5060"}},
        {"2", "", "", {"udp:203.0.113.9:5060"}, "", "+12125550101"}},
       "sip:5550101@pbx",
       "sip:a@b",
       "203.0.113.2",
       5070,
       "1",
       "Identify trunk (IP address match) 1"},
      {"address and DID",
       {{"1", "", "", {"udp:203.0.113.2:5060"}, "", "+12125550101"},
        {"2", "", "", {"udp:203.0.113.2:5060"}}},
       "sip:5550101@pbx",
       "sip:a@b",
       "203.0.113.2",
       5060,
       "1",
       "Identify trunk (IP address and DID match) 1"},
      {"address and From",
       {{"1", "acc", "prov.example", {"udp:203.0.113.2:5060"}},
        {"2", "", "", {"udp:203.0.113.2:5060"}}},
       "sip:x@pbx",
       "sip:acc@Prov.Example",
       "203.0.113.2",
       1,
       "1",
       "Identify trunk (IP address and from match) 1"},
      {"address and user",
       {{"1", "acc", "", {"udp:203.0.113.2:5060"}},
        {"2", "", "", {"udp:203.0.113.2:5060"}}},
       "sip:acc@192.0.2.10",
       "sip:a@b",
       "203.0.113.2",
       1,
       "1",
       "Identify trunk (IP address and user match) 1"},
      {"user test fails with a host name",
       {{"1", "acc", "", {"udp:203.0.113.2:5060"}},
        {"2", "", "", {"udp:203.0.113.2:5060"}}},
       "sip:acc@pbx.example",
       "sip:a@b",
       "203.0.113.2",
       1,
       "2",
       "Identify trunk (IP address match) 2"},
      {"port and domain",
       {{"1", "", "", {"udp:203.0.113.2:5060"}, "pbx.example"},
        {"2", "", "", {"udp:203.0.113.2:5060"}}},
       "sip:x@pbx.example",
       "sip:a@b",
       "203.0.113.2",
       5060,
       "1",
       "Identify trunk (IP address/port and domain match) 1"},
      {"address and domain",
       {{"1", "", "", {"udp:203.0.113.2:5060"}, "pbx.example"},
        {"2", "", "", {"udp:203.0.113.2:5060"}}},
       "sip:x@pbx.example",
       "sip:a@b",
       "203.0.113.2",
       5999,
       "1",
       "Identify trunk (IP address and domain match) 1"},
      {"another port gives the address rule",
       {{"1", "", "", {"udp:203.0.113.2:5060", "udp:203.0.113.3:5070"}}},
       "sip:x@pbx",
       "sip:a@b",
       "203.0.113.2",
       5070,
       "1",
       "Identify trunk (IP address match) 1"},
      {"another transport matches nothing",
       {{"1", "", "", {"tcp:203.0.113.2:5060"}}},
       "sip:x@pbx",
       "sip:a@b",
       "203.0.113.2",
       5060,
       "",
       "Could not find a trunk (1 trunks)"},
      {"direction o is left out of the scan",
       {{"1", "", "", {"udp:203.0.113.2:5060"}, "", "", "o"}},
       "sip:x@pbx",
       "sip:a@b",
       "203.0.113.2",
       5060,
       "",
       "Could not find a trunk (1 trunks)"},
      {"direction o by its line",
       {{"1", "", "", {"udp:203.0.113.2:5060"}, "", "", "o"}},
       "sip:x@pbx;line=LINE:1",
       "sip:a@b",
       "198.51.100.1",
       9,
       "1",
       "Identify trunk (line match) 1"},
      // Without trusted addresses the domain alone would take anybody's
      // request: it must come from the trunk's registrar.
      {"localhost domain from the registrar's address",
       {{"1", "", "198.51.100.1:5060", {}, "localhost"}},
       "sip:x@anything.example",
       "sip:a@b",
       "198.51.100.1",
       9,
       "1",
       "Identify trunk (domain name match) 1"},
      {"localhost domain from another address",
       {{"1", "", "198.51.100.1:5060", {}, "localhost"}},
       "sip:x@anything.example",
       "sip:a@b",
       "192.0.2.7",
       5060,
       "",
       "Could not find a trunk (1 trunks)"},
      {"localhost domain, registrar by name, never registered",
       {{"1", "acc", "sip.example", {}, "localhost"}},
       "sip:x@localhost",
       "sip:acc@sip.example",
       "192.0.2.7",
       5060,
       "",
       "Could not find a trunk (1 trunks)"},
      {"registrar by name: the source of its last answer",
       {{"1", "acc", "sip.example", {}, "pbx.example", "", "", "203.0.113.9"}},
       "sip:x@pbx.example",
       "sip:a@b",
       "203.0.113.9",
       5080,
       "1",
       "Identify trunk (domain name match) 1"},
      {"registrar's IPv6 address",
       {{"1", "", "[2001:db8::5]:5060", {}, "localhost"}},
       "sip:x@pbx",
       "sip:a@b",
       "2001:db8::5",
       5060,
       "1",
       "Identify trunk (domain name match) 1"},
      {"trusted trunk with its domain from elsewhere",
       {{"1", "", "", {"udp:203.0.113.2:5060"}, "pbx.example"}},
       "sip:x@pbx.example",
       "sip:a@b",
       "198.51.100.1",
       5060,
       "",
       "Could not find a trunk (1 trunks)"},
      {"old line form identifies nothing",
       {{"1", "", "", {}}},
       "sip:x@pbx;line=MD5:1",
       "sip:a@b",
       "198.51.100.1",
       9,
       "",
       "Could not find a trunk (1 trunks)"},
      {"no trunks",
       {},
       "sip:x@pbx",
       "sip:a@b",
       "203.0.113.2",
       5060,
       "",
       "Could not find a trunk (0 trunks)"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    trunks_clear();
    fresh_log();
    for (const trunk_spec& s : r.trunks) add(s);
    std::string uri = r.request_uri;
    size_t at = uri.find("LINE:");
    if (at != std::string::npos)
      uri = uri.substr(0, at) + text(t(uri.substr(at + 5).c_str()).line);
    at = uri.find("MD5:");
    if (at != std::string::npos)
      uri =
          uri.substr(0, at) + text(md5_hex(to_str(uri.substr(at + 4))).left(8));
    EXPECT_EQ(text(identify(uri, r.from, r.source, r.port)), r.expected);
    int level = *r.expected ? 5 : 8;
    EXPECT_TRUE(logged(r.log_line, level)) << r.log_line;
  }
}

TEST_F(trunk_identify, trunk_message_is_challenged_with_the_trunks_password) {
  setup({{"Name", "1"}, {"Username", "acc"}, {"Password", "pw"}});
  std::string msg =
      "MESSAGE sip:x@192.0.2.10 SIP/2.0\r\nVia: SIP/2.0/UDP "
      "203.0.113.2;branch=z9hG4bKm\r\nFrom: <sip:p@prov>;tag=1\r\nTo: "
      "<sip:x@192.0.2.10>\r\nCall-ID: m1\r\nCSeq: 1 MESSAGE\r\n"
      "Content-Length: 0\r\n\r\n";
  sip_packet p;
  p.parse(to_str(msg));
  p.source.address = ip_from_text(str("203.0.113.2"));
  p.source.port = 5060;
  p.transport = 1;
  EXPECT_TRUE(challenge_trunk_request(str("1"), p));
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent()[0].code, 401);
  EXPECT_EQ(t().nonces.size(), 1u);
  EXPECT_FALSE(challenge_trunk_request(str("9"), p));
}
