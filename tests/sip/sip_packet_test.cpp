#include "sip/sip_packet.h"

#include <gtest/gtest.h>

#include "../support/text.h"
#include "fixture.h"
#include "sip/methods.h"
#include "sip/placeholders.h"

namespace {

// The header names of a serialized message, in order.
std::vector<std::string> header_names(const std::string& text) {
  std::vector<std::string> names;
  size_t b = text.find("\r\n") + 2;
  while (b < text.size()) {
    size_t e = text.find("\r\n", b);
    if (e == b) break;
    names.push_back(text.substr(b, text.find(':', b) - b));
    b = e + 2;
  }
  return names;
}

std::string body_of(const std::string& text) {
  return text.substr(text.find("\r\n\r\n") + 4);
}

TEST(sip_packet, header_access) {
  sip_packet m;
  m.append_header(str("i"), str("x"));
  m.append_header(str("k"), str("a, b"));
  m.append_header(str("Supported"), str("c"));
  EXPECT_EQ(s(m.get_header(str("Call-ID"), str("i"))), "x");
  EXPECT_EQ(s(m.get_header(str("call-id"))), "x");  // the compact form is known
  std::vector<str> v =
      m.get_header_values(str("Supported"), str("k"), true, ',');
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(s(v[0]) + s(v[1]) + s(v[2]), "abc");
  // set replaces the full and the compact forms; append keeps what is there.
  m.set_header(str("Supported"), str("d"));
  v = m.get_header_values(str("Supported"), str("k"), false);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(s(v[0]), "d");
  m.append_header(str("Supported"), str("e"));
  EXPECT_EQ(m.get_header_values(str("Supported"), str("k"), false).size(), 2u);
  m.set_header(str("k"), str("f"));
  ASSERT_EQ(m.headers.size(), 2u);
  EXPECT_EQ(s(m.headers[0].name), "i");
  EXPECT_EQ(s(m.headers[1].value), "f");
  m.remove_header(str("Call-ID"));
  EXPECT_EQ(m.headers.size(), 1u);
}

TEST(sip_packet, response_copies_the_dialog_fields_only) {
  sip_packet req;
  ASSERT_EQ(req.parse(str("INVITE sip:b@h SIP/2.0\r\n"
                          "Via: SIP/2.0/UDP p1;branch=z9hG4bK1\r\n"
                          "Via: SIP/2.0/UDP p2;branch=z9hG4bK2\r\n"
                          "Record-Route: <sip:p1;lr>\r\n"
                          "Record-Route: <sip:p2;lr>\r\n"
                          "From: \"A\" <sip:a@h>;tag=f1\r\n"
                          "To: <sip:b@h>\r\n"
                          "Call-ID: c1\r\n"
                          "CSeq: 7 INVITE\r\n"
                          "Contact: <sip:a@10.0.0.1>\r\n"
                          "User-Agent: x\r\n"
                          "Expires: 30\r\n"
                          "Content-Length: 0\r\n\r\n")),
            sip_parse_ok);
  req.local_socket = "udp:0";
  sip_packet r(200, str("Ok"), req);
  EXPECT_FALSE(r.request);
  EXPECT_EQ(r.code, 200);
  ASSERT_EQ(r.vias.size(), 2u);
  EXPECT_EQ(s(r.vias[1]), "SIP/2.0/UDP p2;branch=z9hG4bK2");
  ASSERT_EQ(r.record_routes.size(), 2u);
  EXPECT_EQ(s(r.record_routes[0].to_string()), "<sip:p1;lr>");
  EXPECT_EQ(s(r.from.to_string()), "\"A\" <sip:a@h>;tag=f1");
  EXPECT_EQ(s(r.call_id), "c1");
  EXPECT_EQ(r.cseq, 7u);
  EXPECT_EQ(s(r.cseq_method), "INVITE");
  EXPECT_EQ(s(r.local_socket), "udp:0");
  EXPECT_TRUE(r.contacts.empty());
  EXPECT_TRUE(r.headers.empty());
  EXPECT_TRUE(r.expires.empty());
  EXPECT_FALSE(r.is_empty());
  std::string out = s(r.to_string());
  EXPECT_EQ(out.substr(0, 18), "SIP/2.0 200 Ok\r\nVi");
  EXPECT_EQ(out.find("Max-Forwards"), std::string::npos);
}

TEST(sip_packet, new_request_and_emptiness) {
  sip_packet e;
  EXPECT_TRUE(e.is_empty());
  sip_packet q(m_options, name_addr(str("<sip:a@h>;tag=1")),
               name_addr(str("<sip:b@h>")), str("id"), m_options);
  EXPECT_FALSE(q.is_empty());
  EXPECT_EQ(q.cseq, 0u);
  EXPECT_EQ(q.max_forwards, 70);
  EXPECT_EQ(s(q.request_uri.to_string()), "sip:b@h");
  q.clear();
  EXPECT_TRUE(q.is_empty());
}

TEST(sip_packet, invite_header_order) {
  sip_packet m(
      m_invite, name_addr(str("\"100\" <sip:100@pbx.example.com>;tag=t1")),
      name_addr(str("<sip:200@pbx.example.com>")), str("call-1"), m_invite);
  m.request_uri = str("sip:200@10.0.0.2:5060");
  m.vias.push_back(
      str("SIP/2.0/UDP {x-pre-adr}:{x-pre-port};branch=z9hG4bKx;rport"));
  m.routes.push_back(name_addr(str("<sip:proxy.example.com;lr>")));
  m.contacts.push_back(name_addr(
      str("<sip:100@{x-pre-adr}:{x-pre-port};transport={x-pre-trans}>")));
  m.append_header(str("Supported"), str("100rel, replaces, norefersub"));
  m.append_header(str("Allow-Events"), str("refer"));
  m.append_header(str("Allow"),
                  str("INVITE, ACK, CANCEL, BYE, REFER, PRACK, INFO, UPDATE"));
  m.append_header(str("Accept"), str("application/sdp"));
  m.append_header(str("User-Agent"), str("PBX/3.5.0.3301"));
  m.expires = "180";
  m.content_type = "application/sdp";
  sdp d;
  ASSERT_TRUE(d.parse(fixture("sdp/offer_srtp.sdp")));
  m.sdps().push_back(d);
  std::string out = s(m.to_string());
  std::vector<std::string> expect = {
      "Via",        "Max-Forwards", "Route",        "From",
      "To",         "Call-Id",      "CSeq",         "Contact",
      "Supported",  "Allow-Events", "Allow",        "Accept",
      "User-Agent", "Expires",      "Content-Type", "Content-Length"};
  EXPECT_EQ(header_names(out), expect) << out;
  EXPECT_EQ(out.substr(0, out.find("\r\n")),
            "INVITE sip:200@10.0.0.2:5060 SIP/2.0");
  EXPECT_NE(out.find("\r\nMax-Forwards: 70\r\n"), std::string::npos);
  EXPECT_NE(out.find("\r\nCSeq: 0 INVITE\r\n"), std::string::npos);
  std::string body = body_of(out);
  EXPECT_NE(
      out.find("\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"),
      std::string::npos);
  // a=crypto only with the secure-media flag.
  EXPECT_EQ(body.find("a=crypto"), std::string::npos);
  m.secure_media = true;
  EXPECT_NE(body_of(s(m.to_string())).find("a=crypto:1 "), std::string::npos);
}

TEST(sip_packet, trunk_register_header_order) {
  sip_packet m(m_register, name_addr(str("<sip:user@carrier.example>;tag=r1")),
               name_addr(str("<sip:user@carrier.example>")), str("reg-1"),
               m_register);
  m.request_uri = str("sip:carrier.example");
  m.vias.push_back(str("SIP/2.0/UDP 192.0.2.1:5060;branch=z9hG4bK5;rport"));
  m.contacts.push_back(name_addr(str("<sip:user@192.0.2.1:5060>")));
  m.append_header(str("User-Agent"), str("PBX/3.5.0.3301"));
  m.append_header(str("Proxy-Require"), str("configured"));
  m.append_header(str("Proxy-Require"), str("vendor.tag"));
  m.append_header(str("Authorization"), str("Digest username=\"user\""));
  m.expires = "3600";
  std::string out = s(m.to_string());
  std::vector<std::string> expect = {
      "Via",           "Max-Forwards",  "From",          "To",
      "Call-Id",       "CSeq",          "Contact",       "User-Agent",
      "Proxy-Require", "Proxy-Require", "Authorization", "Expires",
      "Content-Length"};
  EXPECT_EQ(header_names(out), expect) << out;
  EXPECT_NE(out.find("\r\nContent-Length: 0\r\n\r\n"), std::string::npos);
  EXPECT_EQ(out.substr(out.size() - 4), "\r\n\r\n");
}

TEST(sip_packet, compact_names_on_request) {
  sip_packet m(m_message, name_addr(str("<sip:a@h>;tag=1")),
               name_addr(str("<sip:b@h>")), str("id"), m_message);
  m.vias.push_back(str("SIP/2.0/TCP h"));
  m.contacts.push_back(name_addr(str("<sip:a@1.2.3.4>")));
  m.append_header(str("Supported"), str("x"));
  m.append_header(str("Event"), str("refer"));
  m.append_header(str("X-Other"), str("y"));
  sip_body b;
  b.type = "text/plain";
  b.text = "hi";
  m.bodies().push_back(b);
  std::string out = s(m.to_string(true));
  std::vector<std::string> expect = {"v", "Max-Forwards", "f", "t",
                                     "i", "CSeq",         "m", "k",
                                     "o", "X-Other",      "c", "l"};
  EXPECT_EQ(header_names(out), expect) << out;
  EXPECT_NE(out.find("\r\nc: text/plain\r\nl: 2\r\n\r\nhi"), std::string::npos);
}

TEST(sip_packet, two_bodies_go_out_as_multipart_and_read_back) {
  sip_packet m(m_notify, name_addr(str("<sip:a@h>;tag=1")),
               name_addr(str("<sip:b@h>;tag=2")), str("id"), m_notify);
  m.vias.push_back(str("SIP/2.0/UDP h;branch=z9hG4bK1"));
  sip_body a, b;
  a.type = "application/dialog-info+xml";
  a.text = "<dialog-info/>";
  b.type = "text/plain";
  b.text = "--boundary-7d3f1c inside the text";
  m.bodies().push_back(a);
  m.bodies().push_back(b);
  std::string out = s(m.to_string());
  sip_packet back;
  ASSERT_EQ(back.parse(str(out.data(), int(out.size()))), sip_parse_ok) << out;
  ASSERT_EQ(back.bodies().size(), 2u);
  EXPECT_EQ(s(back.bodies()[0].type), "application/dialog-info+xml");
  EXPECT_EQ(s(back.bodies()[0].text), "<dialog-info/>");
  EXPECT_EQ(s(back.bodies()[1].text), "--boundary-7d3f1c inside the text");
  EXPECT_EQ(s(back.content_type).substr(0, 25), "multipart/mixed;boundary=");
}

TEST(sip_packet, round_trip_of_valid_torture_messages) {
  const char* valid[] = {"wsinv",   "intmeth",    "esc01",   "escnull",
                         "esc02",   "lwsdisp",    "longreq", "dblreq",
                         "semiuri", "transports", "mpart01", "unreason",
                         "noreason"};
  for (const char* name : valid) {
    sip_packet a;
    ASSERT_EQ(a.parse(fixture(std::string("rfc4475/") + name + ".sip")),
              sip_parse_ok)
        << name;
    str text = a.to_string();
    sip_packet b;
    ASSERT_EQ(b.parse(text), sip_parse_ok) << name << "\n" << s(text);
    EXPECT_EQ(s(b.to_string()), s(text)) << name;
    EXPECT_EQ(b.vias.size(), a.vias.size()) << name;
    EXPECT_EQ(b.headers.size(), a.headers.size()) << name;
    EXPECT_EQ(s(b.from.tag()), s(a.from.tag())) << name;
    EXPECT_EQ(b.bodies().size() + b.sdps().size(),
              a.bodies().size() + a.sdps().size())
        << name;
  }
}

TEST(placeholders, every_placeholder_is_filled) {
  sip_placeholders v;
  v.trans = "tcp";
  v.adr = "[2001:db8::1]";
  v.adrs = "2001:db8::1";
  v.port = "5061";
  v.ipv = sip_address_family(str(std::string(16, '\0').data(), 16));
  v.http = "http://pbx:80";
  v.https = "https://pbx:443";
  EXPECT_EQ(s(v.ipv), "IP6");
  EXPECT_EQ(s(sip_address_family(str("\x0a\x00\x00\x01", 4))), "IP4");
  str t(
      "{x-pre-trans}|{x-pre-adr}|{x-pre-adrs}|{x-pre-port}|{x-pre-ipv}|{x-pre-"
      "http}|{x-pre-https}|{x-other}|{");
  EXPECT_EQ(s(fill_placeholders(t, v)),
            "tcp|[2001:db8::1]|2001:db8::1|5061|IP6|http://pbx:80|https://"
            "pbx:443|{x-other}|{");
  str plain("no placeholders");
  EXPECT_EQ(s(fill_placeholders(plain, v)), "no placeholders");
}

TEST(placeholders, message_content_length_follows_the_filled_body) {
  sip_packet m(m_invite, name_addr(str("<sip:a@h>;tag=1")),
               name_addr(str("<sip:b@h>")), str("id"), m_invite);
  m.vias.push_back(
      str("SIP/2.0/{x-pre-trans} {x-pre-adr}:{x-pre-port};branch=z9hG4bK1"));
  sdp d;
  d.clear();
  d.set_connection_address(str("{x-pre-adrs}"));
  m_line ml;
  ml.media = m_line::m_audio;
  ml.port = "4000";
  ml.profile = m_line::m_rtp_avp;
  ml.payloads.push_back(str("0"));
  d.media.push_back(ml);
  m.sdps().push_back(d);
  sip_placeholders v;
  v.trans = "UDP";
  v.adr = "192.0.2.10";
  v.adrs = "192.0.2.200";
  v.port = "5060";
  v.ipv = "IP4";
  std::string out = s(fill_message_placeholders(m.to_string(), v));
  EXPECT_EQ(out.find("{x-pre"), std::string::npos) << out;
  std::string body = body_of(out);
  EXPECT_NE(
      out.find("\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"),
      std::string::npos)
      << out;
  EXPECT_NE(body.find("c=IN IP4 192.0.2.200\r\n"), std::string::npos);
  sip_packet back;
  EXPECT_EQ(back.parse(str(out.data(), int(out.size()))), sip_parse_ok);
  EXPECT_EQ(back.sdps().size(), 1u);
}

}  // namespace

namespace {

TEST(sip_packet, values_cannot_add_header_lines) {
  name_addr from(uri(str("sip:100@h")));
  from.set_display_name(str("Eve\r\nContact: <sip:evil@x>"));
  from.set_tag(str("1"));
  sip_packet m(m_message, from, name_addr(str("<sip:b@h>")), str("id"),
               m_message);
  m.vias.push_back(str("SIP/2.0/UDP h;branch=z9hG4bK1"));
  m.append_header(str("Subject"), str("hi\r\n\r\nbody"));
  std::string out = s(m.to_string());
  sip_packet back;
  ASSERT_EQ(back.parse(str(out.data(), int(out.size()))), sip_parse_ok) << out;
  EXPECT_TRUE(back.contacts.empty()) << out;
  EXPECT_EQ(back.headers.size(), 1u);
  EXPECT_EQ(s(back.get_header(str("Subject"))), "hi    body");
}

}  // namespace
