// Phone files over HTTP without a socket: the entry for the protocol, the
// Basic credentials (web password, prov_pass, Host, the "authorization"
// argument), the waits of failed answers, and who may name another phone
// with "mac".
#include <gtest/gtest.h>

#include <string>

#include "../config/account_fixture.h"
#include "callcontrol/extension_settings.h"
#include "config/name_lookups.h"
#include "foundation/encoding.h"
#include "foundation/run_locks.h"
#include "provisioning/plug_and_play.h"
#include "provisioning/pnp_web.h"
#include "web/embedded_files.h"
#include "web/http_request.h"
#include "web/request_decoding.h"
#include "web/web_ports.h"

namespace {

std::string text(const str& s) { return std::string(s.data(), s.length()); }

std::vector<int> waits;
void record_wait(int seconds) { waits.push_back(seconds); }
str phone_template(const str&) { return str("<f>{account}</f>"); }

struct phone_files : account_fixture {
  void (*saved_sleep)(int) = http_slowdown_sleep;
  pnp_web_call_table saved = pnp_web;
  int dom = 0, a201 = 0, a202 = 0;
  str sent;
  void SetUp() override {
    account_fixture::SetUp();
    http_slowdown_sleep = record_wait;
    waits.clear();
    pnp_web.web_file = phone_template;
    pnp_web.safe_file_name = safe_file_name;
    pnp_web.parse_query_string = parse_query_string;
    pnp_web.http_port_for = http_port_for;
    dom = add_domain("localhost");
    a201 = add_extension(dom, {"201"});
    a202 = add_extension(dom, {"202"});
    ctrl_run_mutex.lock();
    set_extension_setting(a201, col_web_pass, str("w201"));
    set_extension_setting(a202, col_web_pass, str("w202"));
    domains.set(dom, col_prov_pass, str("prov"), true, false);
    load_pnp_entries(
        str("<plug-and-play><file name=\"p.xml\"><pattern>p.xml</pattern>"
            "<protocol>http</protocol></file></plug-and-play>"));
  }
  void TearDown() override {
    pnp_entries.clear();
    ctrl_run_mutex.unlock();
    http_slowdown_sleep = saved_sleep;
    pnp_web = saved;
    account_fixture::TearDown();
  }
  std::string get(const std::string& target, const std::string& user = "",
                  bool secure = false) {
    std::string head =
        "GET /provisioning/" + target + " HTTP/1.1\r\nHost: x\r\n";
    if (!user.empty())
      head += "Authorization: Basic " +
              text(base64_encode(str(user.c_str()), 18)) + "\r\n";
    head += "\r\n";
    sent.clear();
    http_request r;
    r.capture = &sent;
    r.secure = secure;
    r.peer_ip = str("\x7f\0\0\1", 4);
    r.receive(str(head.data(), int(head.size())));
    return text(sent);
  }
  static std::string status(const std::string& answer) {
    return answer.substr(0, answer.find("\r\n"));
  }
};

TEST_F(phone_files, EntriesAndCredentials) {
  EXPECT_EQ(status(get("none.xml")), "HTTP/1.1 404 Not Found");
  std::string no_credentials = get("p.xml");
  EXPECT_EQ(status(no_credentials), "HTTP/1.1 401 Unauthorized");
  EXPECT_NE(no_credentials.find("Basic REALM=\"deravud\""), std::string::npos);
  EXPECT_TRUE(waits.empty());
  std::string ok = get("p.xml", "201:w201");
  EXPECT_EQ(status(ok), "HTTP/1.1 200 Ok");
  EXPECT_NE(ok.find("text/xml"), std::string::npos);
  EXPECT_NE(ok.find("<f>201</f>"), std::string::npos);
  // The domain's provisioning password; the domain after "@"; a Host that
  // names no domain falls back to "localhost".
  EXPECT_NE(get("p.xml", "202@localhost:prov").find("<f>202</f>"),
            std::string::npos);
  // "MjAyOncyMDI=" is Base64 of "202:w202".
  std::string by_argument = get("p.xml?authorization=Basic%20MjAyOncyMDI%3D");
  EXPECT_NE(by_argument.find("<f>202</f>"), std::string::npos) << by_argument;
  EXPECT_TRUE(waits.empty());
  for (const char* bad :
       {"201:wrong", "999:w201", "201@nowhere.example:x", "201"}) {
    std::string answer = get("p.xml", bad);
    EXPECT_EQ(status(answer), "HTTP/1.1 400 Check Authorization") << bad;
  }
  EXPECT_EQ(waits, (std::vector<int>{5, 5, 5, 5}));
}

TEST_F(phone_files, GuessingOneAccountWaitsLonger) {
  get("p.xml", "201:w201");  // earlier failures of 201 forgotten
  for (int i = 0; i < 9; ++i) get("p.xml", "201:guess");
  EXPECT_EQ(waits, (std::vector<int>{5, 5, 5, 5, 5, 10, 20, 40, 60}));
  waits.clear();
  get("p.xml", "202:guess");  // another account is not slowed down
  get("p.xml", "201:w201");   // a success resets the count
  get("p.xml", "201:guess");
  EXPECT_EQ(waits, (std::vector<int>{5, 5}));
}

TEST_F(phone_files, AnotherPhoneOnlyWithTheProvisioningPassword) {
  set_extension_setting(a202, col_mac, str("*"));
  // A web password cannot bind the waiting extension to a guessed MAC.
  EXPECT_NE(get("p.xml?mac=02005e000001", "201:w201").find("<f>201</f>"),
            std::string::npos);
  EXPECT_EQ(text(get_extension_setting(a202, col_mac)), "*");
  // The domain's provisioning password may.
  EXPECT_NE(get("p.xml?mac=02005e000001", "201:prov").find("<f>202</f>"),
            std::string::npos);
  EXPECT_EQ(text(get_extension_setting(a202, col_mac)), "02005E000001");
  // An account bound to the MAC gets the phone's accounts with its own.
  EXPECT_NE(get("p.xml?mac=02005E000001", "202:w202").find("<f>202</f>"),
            std::string::npos);
  // Not a MAC: as if none was given.
  EXPECT_NE(get("p.xml?mac=zz", "201:prov").find("<f>201</f>"),
            std::string::npos);
}

}  // namespace
