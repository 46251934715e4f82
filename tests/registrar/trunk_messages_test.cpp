// The trunk messages: SetupTrunk as the application writes it and as the
// core reads it.
#include "bus/trunk_messages.h"

#include <gtest/gtest.h>

#include "trunk_fixture.h"

using namespace trunk_testing;

namespace {

class trunk_messages : public trunk_test {};

setup_trunk_values all_different() {
  setup_trunk_values v;
  v.name = str("1");
  v.trunk_name = str("T<&>");
  v.display_name = str("D\"'");
  v.account = str("acc");
  v.registrar = str("reg");
  v.username = str("user");
  v.password = str("p<w");
  v.outbound_proxy = str("sip:op");
  v.expires = str("600");
  v.keepalive = str("25");
  v.request_timeout = str("4000");
  v.rfc_rtp = str("true");
  v.analog_trunk = str("false");
  v.dtmf = str("TRUE");
  v.use_uuid = str("<u>");
  v.uuid = str("urn:uuid:1");
  v.direction = str("i");
  v.ring180 = str("false");
  v.proxy_require = str("pr");
  v.domains = str("a.example b.example");
  v.icid_value = str("icid");
  v.did = str("+1 +2");
  v.area_code = str("30");
  v.country_code = str("49");
  return v;
}

}  // namespace

TEST_F(trunk_messages, setup_trunk_as_written) {
  setup_trunk_values v = all_different();
  EXPECT_EQ(
      text(setup_trunk_element(v)),
      "<qmx:SetupTrunk><Name>1</Name><TrunkName>T&lt;&amp;&gt;</TrunkName>"
      "<DisplayName>D&quot;&apos;</DisplayName><Account>acc</Account>"
      "<Registrar>reg</Registrar><Username>user</Username>"
      "<Password>p&lt;w</Password><OutboundProxy>sip:op</OutboundProxy>"
      "<Expires>600</Expires><Keepalive>25</Keepalive>"
      "<RequestTimeout>4000</RequestTimeout><RfcRtp>true</RfcRtp>"
      "<AnalogTrunk>false</AnalogTrunk><DTMF>TRUE</DTMF>"
      "<UseUUID>&lt;u&gt;</UseUUID><UUID>urn:uuid:1</UUID>"
      "<Direction>i</Direction><Ring180>false</Ring180>"
      "<ProxyRequire>pr</ProxyRequire><Domains>a.example b.example</Domains>"
      "<IcidValue>icid</IcidValue><DID>+1 +2</DID><AreaCode>30</AreaCode>"
      "<CountryCode>49</CountryCode></qmx:SetupTrunk>");
  v.direction = v.ring180 = v.proxy_require = str();
  v.stun = str("stun.example:3479");
  std::string e = text(setup_trunk_element(v));
  EXPECT_EQ(e.find("<Direction>"), std::string::npos);
  EXPECT_EQ(e.find("<Ring180>"), std::string::npos);
  EXPECT_EQ(e.find("<ProxyRequire>"), std::string::npos);
  EXPECT_NE(e.find("<CountryCode>49</CountryCode><Stun>stun.example:3479"
                   "</Stun></qmx:SetupTrunk>"),
            std::string::npos);
}

TEST_F(trunk_messages, setup_trunk_read_by_the_core) {
  // Each row: the children of a second SetupTrunk after a first that set
  // sip_instance false, ring180 true and keep-alive 30 s in mode 3.
  struct row {
    const char* what;
    std::vector<std::pair<std::string, std::string>> children;
    bool sip_instance;
    bool ring180;
    int keepalive_interval;
    int keepalive_mode;
  };
  std::vector<row> rows = {
      {"absent children keep the switches", {}, false, true, 30, 3},
      {"UseUUID false", {{"UseUUID", "false"}}, true, true, 30, 3},
      {"UseUUID true", {{"UseUUID", "true"}}, false, true, 30, 3},
      {"UseUUID x", {{"UseUUID", "x"}}, false, true, 30, 3},
      {"UseUUID empty", {{"UseUUID", ""}}, false, true, 30, 3},
      {"Ring180 FALSE", {{"Ring180", "FALSE"}}, false, false, 30, 3},
      {"Ring180 maybe", {{"Ring180", "maybe"}}, false, true, 30, 3},
      {"Keepalive 25", {{"Keepalive", "25"}}, false, true, 25, 0},
      {"Keepalive empty", {{"Keepalive", ""}}, false, true, 30, 3},
      {"Keepalive x", {{"Keepalive", "x"}}, false, true, 30, 3},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    trunks_clear();
    setup({{"Name", "1"}, {"UseUUID", "true"}, {"Ring180", "TRUE"}});
    t().keepalive_interval = 30;
    t().keepalive_mode = 3;
    std::vector<std::pair<std::string, std::string>> c = {{"Name", "1"}};
    c.insert(c.end(), r.children.begin(), r.children.end());
    setup(c);
    EXPECT_EQ(t().sip_instance, r.sip_instance);
    EXPECT_EQ(t().ring180, r.ring180);
    EXPECT_EQ(t().keepalive_interval, r.keepalive_interval);
    EXPECT_EQ(t().keepalive_mode, r.keepalive_mode);
  }
  trunks_clear();
  setup({{"Name", "3"},
         {"Account", "acc"},
         {"RfcRtp", "TRUE"},
         {"AnalogTrunk", "yes"},
         {"DTMF", "true"},
         {"Domains", "first.example second.example first.example"},
         {"DID", "+2 +1 +2"},
         {"RequestTimeout", "4500"},
         {"Stun", "198.51.100.1"}});
  trunk& k = t("3");
  EXPECT_TRUE(k.rfc_rtp);
  EXPECT_FALSE(k.analog_trunk);
  EXPECT_TRUE(k.dtmf);
  EXPECT_EQ(text(k.expires), "3600");
  EXPECT_EQ(text(k.username), "acc");
  EXPECT_EQ(text(k.first_domain), "first.example");
  EXPECT_EQ(k.domain_names.size(), 2u);
  EXPECT_EQ(k.did_numbers, (std::set<str>{str("+1"), str("+2")}));
  EXPECT_EQ(k.request_timeout, 4500);
  EXPECT_EQ(text(k.stun_server), "198.51.100.1");
  EXPECT_TRUE(k.sip_instance);
}
