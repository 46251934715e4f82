// The registration cycle of a trunk: ids, the REGISTER it writes, what each
// response does, the refresh, the trunk messages of the core.
#include <gtest/gtest.h>

#include "config/setting_numbers.h"
#include "foundation/files.h"
#include "foundation/hash.h"
#include "sip/methods.h"
#include "trunk_fixture.h"

using namespace trunk_testing;

namespace {

class trunk_cycle : public trunk_test {};

std::string contact_text(const sip_packet& p) {
  return p.contacts.empty() ? "" : text(p.contacts[0].to_string());
}

std::vector<std::string> header_values(const sip_packet& p, const char* name) {
  std::vector<std::string> out;
  for (const sip_header& h : p.headers)
    if (text(h.name) == name) out.push_back(text(h.value));
  return out;
}

std::vector<std::string> header_names(const sip_packet& p) {
  std::vector<std::string> out;
  for (const sip_header& h : p.headers) out.push_back(text(h.name));
  return out;
}

}  // namespace

TEST_F(trunk_cycle, ids_are_made_once_and_indexed) {
  setup_plain();
  trunk& k = t();
  std::string call_id = text(k.call_id);
  ASSERT_EQ(call_id.size(), 12u);
  EXPECT_EQ(call_id.substr(8), "@pbx");
  EXPECT_EQ(k.line.length(), 8);
  EXPECT_EQ(text(trunk::index_hash.at(k.line)), "1");
  EXPECT_EQ(text(trunk::index_callid.at(k.call_id)), "1");
  EXPECT_EQ(dialog_cseqs.count(k.call_id), 1u);
  std::string from_tag = text(k.from_tag);
  EXPECT_FALSE(from_tag.empty());
  EXPECT_EQ(from_tag.find_first_not_of("0123456789"), std::string::npos);
  // A second SetupTrunk keeps ids, tag, learned connection and digest state.
  ASSERT_TRUE(respond(200, "OK", "Contact: <sip:alice@x>;expires=600\r\n"));
  k.digest.nonce = str("n1");
  setup_plain({{"DisplayName", "Changed"}});
  EXPECT_EQ(text(k.call_id), call_id);
  EXPECT_EQ(text(k.from_tag), from_tag);
  EXPECT_EQ(text(k.digest.nonce), "n1");
  EXPECT_EQ(text(sent().back().call_id), call_id);
  EXPECT_EQ(text(sent().back().from.tag()), from_tag);
  EXPECT_EQ(trunk::index_hash.size(), 1u);
}

TEST_F(trunk_cycle, line_id_is_keyed_stable_and_not_the_md5_of_the_name) {
  setup_plain();
  setup({{"Name", "7"}, {"Account", "bob"}, {"Registrar", "r.example"}});
  str line1 = t("1").line, line7 = t("7").line;
  EXPECT_NE(text(line1), text(line7));
  EXPECT_NE(text(line1), text(md5_hex(str("1")).left(8)));
  EXPECT_NE(text(line7), text(md5_hex(str("7")).left(8)));
  // The key file is kept: a restart (key forgotten, trunks gone) gives the
  // same ids; another installation's key gives others.
  trunks_clear();
  set_trunk_line_key_path(to_str(dir / "line.key"));
  EXPECT_EQ(text(trunk_line_id(str("1"))), text(line1));
  EXPECT_EQ(file_size(to_str(dir / "line.key")), 16);
  set_trunk_line_key_path(to_str(dir / "other.key"));
  EXPECT_NE(text(trunk_line_id(str("1"))), text(line1));
}

TEST_F(trunk_cycle, register_texts) {
  struct row {
    const char* what;
    std::vector<std::pair<std::string, std::string>> more;
    const char* public_address;  // "" for none
    int public_port;
    std::string contact_has;
    std::string contact_lacks;
  };
  std::vector<row> rows = {
      {"placeholders",
       {},
       "",
       0,
       "<sip:alice@{x-pre-adr}:{x-pre-port};transport={x-pre-trans};line=",
       "+sip.instance"},
      {"public address literal",
       {},
       "198.51.100.7",
       5062,
       "<sip:alice@198.51.100.7:5062;transport={x-pre-trans};line=",
       ""},
      {"zero address keeps the host placeholder",
       {},
       "0.0.0.0",
       5062,
       "<sip:alice@{x-pre-adr}:5062;transport={x-pre-trans};line=",
       ""},
      {"user name is the contact user",
       {{"Username", "u"}},
       "",
       0,
       "<sip:u@{x-pre-adr}",
       ""},
      {"user name with a domain leaves the account",
       {{"Username", "u@h"}},
       "",
       0,
       "<sip:alice@{x-pre-adr}",
       ""},
      {"instance with UseUUID false",
       {{"UseUUID", "false"}, {"UUID", "urn:uuid:0001"}},
       "",
       0,
       ">;+sip.instance=\"<urn:uuid:0001>\"",
       ""},
      {"no instance with UseUUID true",
       {{"UseUUID", "true"}, {"UUID", "urn:uuid:0001"}},
       "",
       0,
       "<sip:",
       "+sip.instance"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    trunks_clear();
    sent().clear();
    setup_plain(r.more);
    if (*r.public_address) {
      t().public_address.address = ip_from_text(str(r.public_address));
      t().public_address.port = r.public_port;
      t().send_register();
    }
    ASSERT_FALSE(sent().empty());
    const sip_packet& p = sent().back();
    EXPECT_EQ(text(p.method), "REGISTER");
    std::string c = contact_text(p);
    EXPECT_NE(c.find(r.contact_has), std::string::npos) << c;
    EXPECT_NE(c.find(";line=" + text(t().line) + ">"), std::string::npos) << c;
    if (!r.contact_lacks.empty()) {
      EXPECT_EQ(c.find(r.contact_lacks), std::string::npos) << c;
    }
    EXPECT_EQ(p.contacts.size(), 1u);
  }
}

TEST_F(trunk_cycle, register_headers_and_request_uri) {
  set_setting(setting_app_user_agent, str(""), false);
  setup_plain({{"ProxyRequire", "configured"}});
  t().firewall_option = true;
  t().digest.header = str("Authorization");
  t().digest.qop = str("auth");
  t().digest.realm = str("example.com");
  t().digest.nonce = str("n1");
  t().digest.username = str("alice");
  t().digest.password = str("secret");
  t().send_register();
  const sip_packet& p = sent().back();
  EXPECT_EQ(text(p.request_uri.to_string()), "sip:reg.example.com");
  EXPECT_EQ(text(p.expires), "3600");
  EXPECT_EQ(text(p.trunk_name), "1");
  EXPECT_EQ(text(p.auth_username), "alice");
  EXPECT_EQ(text(p.auth_password), "secret");
  EXPECT_EQ(header_names(p),
            (std::vector<std::string>{"User-Agent", "Proxy-Require",
                                      "Proxy-Require", "Authorization"}));
  EXPECT_EQ(header_values(p, "User-Agent")[0], "/3.5.0.3301");
  EXPECT_EQ(header_values(p, "Proxy-Require"),
            (std::vector<std::string>{"configured",
                                      text(trunk_firewall_option_tag)}));
  std::string auth = header_values(p, "Authorization")[0];
  EXPECT_NE(auth.find("nc=00000001"), std::string::npos) << auth;
  EXPECT_NE(auth.find("uri=\"sip:reg.example.com\""), std::string::npos);

  struct uri_row {
    const char* registrar;
    const char* request_uri;
  };
  for (const uri_row& r :
       {uri_row{"Reg.Example.com:5070", "sip:reg.example.com:5070"},
        uri_row{"[2001:db8::1]:5070", "sip:[2001:db8::1]:5070"}}) {
    setup_plain({{"Registrar", r.registrar}});
    EXPECT_EQ(text(sent().back().request_uri.to_string()), r.request_uri);
  }
}

TEST_F(trunk_cycle, asked_expiry) {
  struct row {
    const char* expires;  // nullptr: child absent
    const char* asked;
    bool logged;
  };
  for (const row& r : {row{nullptr, "3600", false}, row{"", "3600", false},
                       row{"120", "120", false}, row{"abc", "3600", true},
                       row{"0", "3600", true}, row{"-5", "3600", true},
                       row{"99999999999", "3600", true}}) {
    SCOPED_TRACE(r.expires ? r.expires : "(absent)");
    trunks_clear();
    fresh_log();
    std::vector<std::pair<std::string, std::string>> c = {
        {"Name", "1"}, {"Account", "alice"}, {"Registrar", "r.example"}};
    if (r.expires) c.push_back({"Expires", r.expires});
    setup(c);
    EXPECT_EQ(text(sent().back().expires), r.asked);
    EXPECT_EQ(logged_part("is not a number of seconds, asking for 3600"),
              r.logged);
  }
}

TEST_F(trunk_cycle, response_outcomes) {
  struct row {
    const char* what;
    int code;
    std::string extra;
    int refresh_s;  // -1: no refresh armed
    const char* minor;
  };
  std::string three_600_0_300 =
      "Contact: <sip:a@x;line=zz>;expires=600, <sip:a@y>;expires=0, "
      "<sip:a@z>;expires=300\r\n";
  std::string three_600_300_0 =
      "Contact: <sip:a@x>;expires=600, <sip:a@y>;expires=300, "
      "<sip:a@z>;expires=0\r\n";
  std::vector<row> rows = {
      {"provisional", 180, "", -1, ""},
      {"contact expires", 200, "Contact: <sip:a@x>;expires=600\r\n", 300,
       "Refresh interval 300 seconds"},
      {"expires header", 200, "Contact: <sip:a@x>\r\nExpires: 1800\r\n", 900,
       "Refresh interval 900 seconds"},
      {"smallest rule", 200, three_600_0_300, 150,
       "Refresh interval 150 seconds"},
      {"order matters", 200, three_600_300_0, 60, "No refresh interval"},
      {"no contact", 200, "", 60, "No refresh interval"},
      {"garbage contact", 200, "Contact: <<<\r\n", 60, "No refresh interval"},
      {"negative", 200, "Contact: <sip:a@x>;expires=-30\r\n", 60,
       "No refresh interval"},
      {"not a number", 200, "Contact: <sip:a@x>\r\nExpires: abc\r\n", 60,
       "No refresh interval"},
      {"longer than asked", 200, "Contact: <sip:a@x>;expires=99999999999\r\n",
       1800, "Refresh interval 1800 seconds"},
      {"refused", 403, "", 60, "Registration failed, retry after 60 seconds"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    trunks_clear();
    ctrl_queue.clear();
    setup_plain();
    ASSERT_TRUE(
        respond(r.code, r.code == 180 ? "Ringing" : "Whatever", r.extra));
    if (r.refresh_s < 0) {
      EXPECT_FALSE(t().refresh_job.is_armed());
      EXPECT_EQ(status_count(), 0);
      continue;
    }
    EXPECT_EQ(t().refresh_job.remaining_s(), r.refresh_s);
    auto s = last_status();
    EXPECT_EQ(s["Trunk"], "1");
    EXPECT_EQ(s["Message"], std::to_string(r.code) + " Whatever");
    EXPECT_EQ(s["Minor"], r.minor);
  }
  EXPECT_TRUE(
      logged("Registrar returned 3 bindings, but line parameter has "
             "been erased",
             4));
}

TEST_F(trunk_cycle, the_contact_with_the_line_wins_wherever_it_stands) {
  setup_plain();
  std::string line = text(t().line);
  ASSERT_TRUE(respond(200, "OK",
                      "Contact: <sip:a@x>;expires=10, <sip:a@y;line=" + line +
                          ">;expires=800, <sip:a@z>;expires=20\r\n"));
  EXPECT_EQ(t().refresh_job.remaining_s(), 400);
  EXPECT_FALSE(logged_part("line parameter has been erased"));
}

TEST_F(trunk_cycle, fifty_contacts_without_the_line) {
  setup_plain();
  std::string contacts = "Contact: ";
  for (int i = 0; i < 50; ++i)
    contacts += std::string(i ? ", " : "") + "<sip:a@h" + std::to_string(i) +
                ">;expires=" + std::to_string(1000 - i * 10);
  ASSERT_TRUE(respond(200, "OK", contacts + "\r\n"));
  EXPECT_TRUE(
      logged("Registrar returned 50 bindings, but line parameter has "
             "been erased"));
  EXPECT_EQ(t().refresh_job.remaining_s(), (1000 - 49 * 10) / 2);
}

TEST_F(trunk_cycle, failure_clears_the_connection_and_stops_the_jobs) {
  setup_plain({{"OutboundProxy", "sip:203.0.113.2;keepalive=crlf"}});
  // The proxy's DISCOVER ends with one address: the REGISTER follows.
  ASSERT_EQ(text(sent().back().method), "DISCOVER");
  add_to_trusted(str("1"), 1, [] {
    ip_port p;
    p.address = ip_from_text(str("203.0.113.2"));
    p.port = 5060;
    return p;
  }());
  finish_trusted_address(str("1"));
  ASSERT_EQ(text(sent().back().method), "REGISTER");
  EXPECT_TRUE(
      logged("Trunk 1 (Provider) has outbound proxy udp:203.0.113.2:5060", 8));
  ASSERT_TRUE(respond(200, "OK", "Contact: <sip:a@x>;expires=600\r\n"));
  EXPECT_EQ(t().flow_transport, 1);
  EXPECT_EQ(text(t().local_socket), "udp:192.0.2.10:5060");
  EXPECT_TRUE(t().keepalive_job.is_armed());
  t().stun_job.set(sip_thread_queue, rtimestamp::from_s(5), callback());
  // A second 2xx does not learn again.
  sip_packet other =
      response_to_last(200, "OK", "Contact: <sip:a@x>;expires=600\r\n");
  other.local_socket = str("udp:192.0.2.99:5060");
  trunk_register_response(other);
  EXPECT_EQ(text(t().local_socket), "udp:192.0.2.10:5060");

  ASSERT_TRUE(respond(403, "Forbidden"));
  EXPECT_EQ(t().flow_transport, 0);
  EXPECT_TRUE(t().local_socket.empty());
  EXPECT_FALSE(t().keepalive_job.is_armed());
  EXPECT_FALSE(t().stun_job.is_armed());
  EXPECT_EQ(t().refresh_job.remaining_s(), 60);
  EXPECT_TRUE(logged("Clearing outbound proxy for trunk 1 (Provider)", 5));
  EXPECT_TRUE(logged(
      "Registration on trunk 1 (Provider) failed. Retry in 60 seconds", 5));
  EXPECT_EQ(last_status()["Message"], "403 Forbidden");
}

// The address the registrar answers from identifies the trunk's requests
// when it has no trusted addresses; another registrar forgets it.
TEST_F(trunk_cycle, registrar_source_is_learned_from_each_2xx) {
  setup_plain();
  ASSERT_EQ(text(sent().back().method), "REGISTER");
  EXPECT_TRUE(t().registrar_source.empty());
  ASSERT_TRUE(respond(403, "Forbidden"));
  EXPECT_TRUE(t().registrar_source.empty());
  ASSERT_TRUE(respond(200, "OK", "Contact: <sip:a@x>;expires=600\r\n"));
  EXPECT_EQ(text(ip_to_text(t().registrar_source, 0)), "203.0.113.2");
  setup_plain();
  EXPECT_EQ(text(ip_to_text(t().registrar_source, 0)), "203.0.113.2");
  setup({{"Name", "1"},
         {"TrunkName", "Provider"},
         {"Account", "alice"},
         {"Registrar", "other.example"}});
  EXPECT_TRUE(t().registrar_source.empty());
}

TEST_F(trunk_cycle, numeric_keepalive_shortens_the_refresh) {
  struct row {
    const char* keepalive;
    const char* expires_granted;
    int refresh_s;
  };
  for (const row& r : {row{"25", "3600", 25}, row{"5000", "3600", 1800},
                       row{"", "3600", 1800}}) {
    SCOPED_TRACE(r.keepalive);
    trunks_clear();
    setup_plain({{"Keepalive", r.keepalive}});
    ASSERT_TRUE(respond(200, "OK",
                        std::string("Contact: <sip:a@x>;expires=") +
                            r.expires_granted + "\r\n"));
    EXPECT_EQ(t().refresh_job.remaining_s(), r.refresh_s);
    EXPECT_EQ(last_status()["Minor"],
              "Refresh interval " + std::to_string(r.refresh_s) + " seconds");
  }
}

TEST_F(trunk_cycle, next_nonce_and_the_refresh_authorization) {
  setup_plain();
  // The transport's answer to the challenge kept a qop state.
  trunk& k = t();
  k.digest.header = str("Authorization");
  k.digest.qop = str("auth");
  k.digest.realm = str("example.com");
  k.digest.nonce = str("n1");
  k.digest.username = str("alice");
  k.digest.password = str("secret");
  k.digest.count = 1;
  unsigned first_cseq = sent().back().cseq;
  ASSERT_TRUE(respond(200, "OK",
                      "Contact: <sip:a@x>;expires=20\r\n"
                      "Authentication-Info: qop=auth, nextnonce=\"n2\", "
                      "rspauth=\"00\"\r\n"));
  EXPECT_EQ(text(k.digest.nonce), "n2");
  sent().clear();
  run_job(k.refresh_job, trunk::refresh_procedure, k.name);
  ASSERT_EQ(sent().size(), 1u);
  const sip_packet& again = sent().back();
  EXPECT_EQ(text(again.call_id), text(k.call_id));
  EXPECT_EQ(text(again.from.tag()), text(k.from_tag));
  std::string auth = header_values(again, "Authorization").at(0);
  EXPECT_NE(auth.find("nc=00000002"), std::string::npos) << auth;
  EXPECT_NE(auth.find("nonce=\"n2\""), std::string::npos) << auth;
  // The CSeq comes from the Call-ID's counter when the transport sends it.
  EXPECT_EQ(dialog_cseqs.count(k.call_id), 1u);
  (void)first_cseq;
  // A nextnonce without its closing quote does no harm.
  respond(200, "OK",
          "Contact: <sip:a@x>;expires=20\r\nAuthentication-Info: "
          "nextnonce=\"n3\r\n");
  EXPECT_TRUE(k.refresh_job.is_armed());
}

TEST_F(trunk_cycle, interval_too_brief) {
  struct row {
    const char* min_expires;
    bool raised;
  };
  for (const row& r :
       {row{"120", false}, row{"7200", true}, row{"99999999999", false},
        row{"0", false}, row{"x", false}, row{"86401", false},
        row{"86400", true}}) {
    SCOPED_TRACE(r.min_expires);
    trunks_clear();
    fresh_log();
    setup_plain();  // asks 3600
    ASSERT_TRUE(respond(423, "Interval Too Brief",
                        std::string("Min-Expires: ") + r.min_expires + "\r\n"));
    EXPECT_TRUE(logged_part("failed. Retry in 60 seconds"));
    EXPECT_EQ(last_status()["Message"], "423 Interval Too Brief");
    if (r.raised) {
      EXPECT_EQ(t().refresh_job.remaining_s(), 0);
      sent().clear();
      run_job(t().refresh_job, trunk::refresh_procedure, t().name);
      EXPECT_EQ(text(sent().back().expires), r.min_expires);
    } else {
      EXPECT_EQ(t().refresh_job.remaining_s(), 60);
      EXPECT_TRUE(logged("Trunk 1 (Provider): ignoring Min-Expires " +
                             std::string(r.min_expires),
                         4));
    }
  }
}

// A registrar that raises Min-Expires a little at each 423: one REGISTER
// goes at once, the next waits the retry (no storm), and takes the value.
TEST_F(trunk_cycle, interval_too_brief_again_waits_the_retry) {
  trunks_clear();
  fresh_log();
  setup_plain();  // asks 3600
  ASSERT_TRUE(respond(423, "Interval Too Brief", "Min-Expires: 3601\r\n"));
  EXPECT_EQ(t().refresh_job.remaining_s(), 0);
  run_job(t().refresh_job, trunk::refresh_procedure, t().name);
  ASSERT_TRUE(respond(423, "Interval Too Brief", "Min-Expires: 3602\r\n"));
  EXPECT_EQ(t().refresh_job.remaining_s(), 60);
  sent().clear();
  run_job(t().refresh_job, trunk::refresh_procedure, t().name);
  ASSERT_FALSE(sent().empty());
  EXPECT_EQ(text(sent().back().expires), "3602");
}

TEST_F(trunk_cycle, trunk_without_account_only_discovers) {
  setup({{"Name", "4"},
         {"TrunkName", "Gateway"},
         {"OutboundProxy", "sip:203.0.113.9"},
         {"Registrar", "gw"}});
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(text(sent()[0].method), text(m_discover));
  EXPECT_EQ(text(sent()[0].outbound_proxy), "sip:203.0.113.9");
  EXPECT_EQ(text(sent()[0].trunk_name), "4");
  EXPECT_EQ(t("4").stage, 3);
  ip_port a;
  a.address = ip_from_text(str("203.0.113.9"));
  a.port = 5060;
  add_to_trusted(str("4"), 1, a);
  add_to_trusted(str("4"), 2, a);
  add_to_trusted(str("4"), 1, a);
  finish_trusted_address(str("4"));
  EXPECT_EQ(sent().size(), 1u);
  EXPECT_EQ(status_count(), 0);
  EXPECT_EQ(t("4").trusted.size(), 2u);
  EXPECT_TRUE(
      logged("Trunk 4 (Gateway) has outbound proxy "
             "tcp:203.0.113.9:5060 udp:203.0.113.9:5060",
             5));
}

TEST_F(trunk_cycle, delete_forgets_everything_and_late_reports_do_nothing) {
  setup_plain({{"OutboundProxy", "sip:203.0.113.2"}});
  str call_id = t().call_id, line = t().line;
  soap_delete_trunk(str("<Name>1</Name>"));
  EXPECT_TRUE(srvtrunks.empty());
  EXPECT_TRUE(trunk::index_hash.empty());
  EXPECT_TRUE(trunk::index_callid.empty());
  EXPECT_EQ(dialog_cseqs.count(call_id), 0u);
  int logs = log_entry_count();
  ip_port a;
  add_to_trusted(str("1"), 1, a);
  finish_trusted_address(str("1"));
  trunk::refresh_procedure(str("1"));
  resend_stun(str("1"));
  send_keep_alive(str("1"));
  soap_delete_trunk(str("<Name>1</Name>"));
  soap_reregister_trunk(str("<Name>1</Name>"));
  soap_delete_trunk(str("<Name>9</Name>"));
  sip_packet late;
  late.code = 200;
  late.call_id = call_id;
  late.cseq_method = m_register;
  EXPECT_FALSE(trunk_register_response(late));
  EXPECT_EQ(log_entry_count(), logs);
  EXPECT_EQ(status_count(), 0);
}

TEST_F(trunk_cycle, reregister_restarts_the_cycle) {
  setup_plain();
  sent().clear();
  soap_reregister_trunk(str("<Name>1</Name>"));
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(text(sent()[0].method), "REGISTER");
}
