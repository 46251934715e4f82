// Logins and logged-out requests, with the waits of redirects and failures
// switched off: the session steps of the dispatcher, signed links, the
// remembered login and the logo.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "../config/account_fixture.h"
#include "config/account_guessing.h"
#include "config/setting_numbers.h"
#include "foundation/hash.h"
#include "foundation/run_locks.h"
#include "web/embedded_files.h"
#include "web/http_request.h"
#include "web/login_guard.h"

namespace {

std::string text(const str& s) { return std::string(s.data(), s.length()); }

int slept = 0;
void record_sleep(int seconds) { slept += seconds; }

struct login_fixture : account_fixture {
  str sent;
  int dom = 0, ext = 0;
  void (*saved_sleep)(int) = http_slowdown_sleep;
  void SetUp() override {
    account_fixture::SetUp();
    std::filesystem::create_directories("html/sub");
    std::filesystem::create_directories("html/img");
    std::ofstream("html/sub/a.txt") << "AAA";
    std::ofstream("html/img/x.gif") << "GIF";
    std::ofstream("html/login.htm") << "<html>LOGIN</html>";
    std::ofstream("html/usr_index.htm") << "<html>USR</html>";
    std::ofstream("html/usr_settings.htm") << "<html>SETTINGS</html>";
    set_web_directory(str("html/"));
    dom = add_domain("localhost");
    ext = add_extension(dom, {"41"}, "Forty One");
    int row = users.get(ext, col_id).to_int();
    extensions.set(row, col_web_pass, str("secret"), false, false);
    http_slowdown_sleep = record_sleep;
    slept = 0;
    ctrl_run_mutex.lock();
  }
  void TearDown() override {
    http_sessions.clear();
    login_guard_clear();
    account_guessing_clear();
    ctrl_run_mutex.unlock();
    http_slowdown_sleep = saved_sleep;
    web_directory = str("html/");
    account_fixture::TearDown();
  }
  std::string ask(const std::string& request) {
    sent.clear();
    http_request r;
    r.capture = &sent;
    r.peer_ip = str("\x7f\0\0\1", 4);
    r.receive(str(request.data(), int(request.size())));
    return text(sent);
  }
  static bool is_login_redirect(const std::string& a) {
    return a.rfind("HTTP/1.1 302 Moved Temporarily\r\nLocation: login.htm\r\n",
                   0) == 0;
  }
};

TEST_F(login_fixture, requests_without_a_session_go_to_the_login_page) {
  std::string a = ask("GET / HTTP/1.1\r\n\r\n");
  ASSERT_TRUE(is_login_redirect(a)) << a;
  EXPECT_EQ(slept, 2);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      a, m,
      std::regex("Set-Cookie: session=([0-9a-z]{20}); Path=/; HttpOnly; "
                 "SameSite=Strict\r\n")));
  EXPECT_EQ(http_sessions.count(str(m[1].str().c_str())), 1u);
  // A query sends a subfolder file through the session steps; "img" never
  // goes out without a session.
  EXPECT_TRUE(is_login_redirect(ask("GET /sub/a.txt?x=1 HTTP/1.1\r\n\r\n")));
  EXPECT_TRUE(is_login_redirect(ask("GET /img/x.gif HTTP/1.1\r\n\r\n")));
  EXPECT_NE(ask("GET /sub/a.txt HTTP/1.1\r\n\r\n").find("AAA"),
            std::string::npos);
  // An untrusted SOAP client is logged and redirected.
  EXPECT_TRUE(is_login_redirect([&] {
    sent.clear();
    http_request r;
    r.capture = &sent;
    r.peer_ip = str("\x0a\0\0\1", 4);
    r.receive(str("POST /x HTTP/1.1\r\nContent-Type: text/xml\r\n\r\n"));
    return text(sent);
  }()));
}

TEST_F(login_fixture, logged_out_sessions_get_the_login_page_not_actions) {
  str id("abcdefghij0123456789");
  http_sessions[id].level = level_logged_out;
  std::string cookie = "Cookie: session=abcdefghij0123456789\r\n";
  std::string a =
      ask("GET /ajax.htm?action=nothing HTTP/1.1\r\n" + cookie + "\r\n");
  EXPECT_NE(a.find("<html>LOGIN</html>"), std::string::npos) << a;
  // A wrong password: 5 s, the flag kept across the login-page reset.
  std::string body =
      "login_account=41&login_password=nope&login_type=auto&login=1";
  a = ask(
      "POST /login.htm HTTP/1.1\r\n" + cookie +
      "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\n\r\n" + body);
  EXPECT_NE(a.find("<html>LOGIN</html>"), std::string::npos);
  EXPECT_EQ(slept, 5);
  EXPECT_EQ(text(http_sessions[id].variables[str("wrong_password")]), "true");
  EXPECT_EQ(text(http_sessions[id].variables[str("error_password")]), "true");
  EXPECT_EQ(text(http_sessions[id].variables[str("login_password")]), "");
  ask("GET /login.htm HTTP/1.1\r\n" + cookie + "\r\n");
  EXPECT_EQ(text(http_sessions[id].variables[str("wrong_password")]), "true");
  // The right one: a new id, the old one dropped.
  body = "login_account=41&login_password=secret&login_type=auto&login=1";
  a = ask(
      "POST /login.htm HTTP/1.1\r\n" + cookie +
      "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\n\r\n" + body);
  EXPECT_NE(a.find("Location: usr_index.htm\r\n"), std::string::npos) << a;
  EXPECT_EQ(http_sessions.count(id), 0u);
  ASSERT_EQ(http_sessions.size(), 1u);
  EXPECT_EQ(http_sessions.begin()->second.level, level_user);
}

TEST_F(login_fixture, signed_link_opens_one_page) {
  str hash = md5_hex(str("41:secret"));
  std::string link = "GET /usr_settings.htm?user=" + std::to_string(ext) +
                     "&auth=" + text(hash) + "%3F%3F HTTP/1.1\r\n\r\n";
  std::string a = ask(link);
  EXPECT_NE(a.find("<html>SETTINGS</html>"), std::string::npos) << a;
  EXPECT_TRUE(http_sessions.empty());
  // A link never writes a column that only an administrator sets.
  int row = users.get(ext, col_id).to_int();
  ask("GET /usr_settings.htm?user=" + std::to_string(ext) +
      "&auth=" + text(hash) + "&name=admin&value=true HTTP/1.1\r\n\r\n");
  EXPECT_NE(text(extensions.get(row, col_admin)), "true");
  ask("GET /usr_settings.htm?user=" + std::to_string(ext) +
      "&auth=" + text(hash) + "&name=first_name&value=Ann HTTP/1.1\r\n\r\n");
  EXPECT_EQ(text(extensions.get(row, col_first_name)), "Ann");
  // A wrong hash: the login redirect.
  EXPECT_TRUE(is_login_redirect(
      ask("GET /usr_settings.htm?user=" + std::to_string(ext) +
          "&auth=00 HTTP/1.1\r\n\r\n")));
}

// A wrong signed link is a failed login of its account and of the address:
// after the free failures each answer for the account waits (the clean
// address's right link included, which then opens its page), and the
// address is refused as after wrong form logins.
TEST_F(login_fixture, wrong_signed_links_count_as_failed_logins) {
  account_guessing_clear();
  str hash = md5_hex(str("41:secret"));
  std::string user = "GET /usr_settings.htm?user=" + std::to_string(ext);
  for (int i = 0; i < account_guess_free; ++i) {
    EXPECT_TRUE(is_login_redirect(
        ask(user + "&auth=0" + std::to_string(i) + " HTTP/1.1\r\n\r\n")));
  }
  EXPECT_TRUE(login_refused(str("127.0.0.1")));
  EXPECT_GT(account_answer_wait_ms(ext), 0);
  int before = slept;
  // From another address the right link waits first, then opens the page.
  sent.clear();
  {
    http_request r;
    r.capture = &sent;
    r.peer_ip = str("\x7f\0\0\2", 4);
    std::string link = user + "&auth=" + text(hash) + " HTTP/1.1\r\n\r\n";
    r.receive(str(link.data(), int(link.size())));
  }
  EXPECT_NE(text(sent).find("<html>SETTINGS</html>"), std::string::npos);
  EXPECT_GE(slept - before, 1);
  EXPECT_LE(slept - before, 60);
  // The right answer ended the waits.
  EXPECT_EQ(account_answer_wait_ms(ext), 0);
  account_guessing_clear();
}

TEST_F(login_fixture, logo_from_app_logo_or_built_in) {
  str id("abcdefghij0123456789");
  http_sessions[id].level = level_user;
  std::string cookie = "Cookie: session=abcdefghij0123456789\r\n";
  std::ofstream("mylogo.jpg") << "JPEGDATA";
  set_setting(setting_app_logo, str("mylogo.jpg"), false);
  std::string a = ask("GET /img/l11.gif HTTP/1.1\r\n" + cookie + "\r\n");
  EXPECT_NE(
      a.find("Content-Type: image/jpg\r\nContent-Length: 8\r\n\r\nJPEGDATA"),
      std::string::npos)
      << a;
  EXPECT_NE(a.find(text(md5_hex(str("mylogo.jpg")).left(20))),
            std::string::npos);
  set_setting(setting_app_logo, str("missing.jpg"), false);
  a = ask("GET /img/l11.gif HTTP/1.1\r\n" + cookie + "\r\n");
  EXPECT_NE(a.find("Content-Type: image/gif\r\nContent-Length: 1799\r\n"),
            std::string::npos)
      << a.substr(0, 400);
}

}  // namespace
