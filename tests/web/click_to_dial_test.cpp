// Click-to-dial requests through the request dispatch: the session path and
// the credential path with their Authorization and "auth" rules, the 401
// and its realm, the origin rule of a session and the guessing limit. A
// started call is read from the calls table (the real caller service).
#include "web/click_to_dial.h"

#include <gtest/gtest.h>

#include <string>

#include "../support/bus_recorder.h"
#include "../support/pbx_config.h"
#include "callcontrol/calls.h"
#include "callcontrol/service_entries.h"
#include "foundation/encoding.h"
#include "foundation/run_locks.h"
#include "services/entries.h"
#include "web/embedded_files.h"
#include "web/http_request.h"
#include "web/login_guard.h"

namespace {

struct click_request : pbx_config {
  bus_recorder bus;
  str sent;
  void SetUp() override {
    pbx_config::SetUp();
    embedded_files_register_all();
    fill_service_entries();
    // 202 has two phones; its web password is "pw2".
    for (int r : {1, 2}) {
      registrations.set(r, col_tuser, str(ext[2], 1), false, false);
      registrations.set(r, col_callid, str(("reg" + std::to_string(r)).c_str()),
                        false, false);
    }
    set_extension(ext[2], col_web_pass, "pw2");
    ctrl_run_mutex.lock();
  }
  void TearDown() override {
    http_sessions.clear();
    login_guard_clear();
    ctrl_run_mutex.unlock();
    clear_service_entries();
    bus.clear();
    pbx_config::TearDown();
  }
  static std::string basic(const std::string& credential) {
    str b = base64_encode(str(credential.c_str()), 18);
    return "Authorization: Basic " + s(b) + "\r\n";
  }
  std::string ask(const std::string& target, const std::string& headers = "",
                  const char* peer = "\x7f\0\0\1") {
    sent.clear();
    http_request r;
    r.capture = &sent;
    r.peer_ip = str(peer, 4);
    std::string req = "GET /" + target + " HTTP/1.1\r\nHost: pbx.example\r\n" +
                      headers + "\r\n";
    r.receive(str(req.data(), int(req.size())));
    return s(sent);
  }
  // The mode of the one click-to-dial call started since the last look
  // ("c2d" or "c2d2"), "" when none, "many" when more.
  std::string started() {
    std::string mode;
    int n = 0;
    for (int row : calls.rows(table::all, 0, false)) {
      str state = calls.get(row, col_ivr_state);
      if (state != "c2d" && state != "c2d2") continue;
      ++n;
      mode = s(state);
    }
    calls.clear();
    bus.drain();
    return n > 1 ? "many" : mode;
  }
  static bool is_401(const std::string& answer, const std::string& realm) {
    return answer.rfind("HTTP/1.1 401 ", 0) == 0 &&
           answer.find("Basic REALM=\"" + realm + "\"") != std::string::npos;
  }
};

TEST_F(click_request, credential_path_cases) {
  const std::string user = "user=202@d1.example";
  struct {
    const char* what;
    std::string target, headers;
    std::string mode;  // "" for a 401
  } cases[] = {
      {"whole address in the header", "remote_call.htm?dest=205&" + user,
       basic("202@d1.example:pw2"), "c2d"},
      {"connect true", "remote_call.htm?dest=205&connect=true&" + user,
       basic("202@d1.example:pw2"), "c2d2"},
      {"connect other", "pac_remote_call.htm?dest=205&connect=yes&" + user,
       basic("202@d1.example:pw2"), "c2d"},
      {"bare number with two domains", "remote_call.htm?dest=205&" + user,
       basic("202:pw2"), ""},
      {"auth argument",
       "remote_call.htm?dest=205&auth=202@d1.example:pw2&" + user, "", "c2d"},
      {"a wrong header is not retried with auth",
       "remote_call.htm?dest=205&auth=202@d1.example:pw2&" + user,
       basic("202@d1.example:bad"), ""},
      {"an empty header is a header",
       "remote_call.htm?dest=205&auth=202@d1.example:pw2&" + user,
       "Authorization:\r\n", ""},
      {"destination cleans to nothing", "remote_call.htm?dest=-()&" + user,
       basic("202@d1.example:pw2"), ""},
      {"no destination", "remote_call.htm?" + user, basic("202@d1.example:pw2"),
       ""},
      {"no second word", "remote_call.htm?dest=205&" + user,
       "Authorization: Basic\r\n", ""},
      {"bad base64", "remote_call.htm?dest=205&" + user,
       "Authorization: Basic !!!***\r\n", ""},
      {"not an extension", "remote_call.htm?dest=205&user=100@d1.example",
       basic("100@d1.example:pw2"), ""},
      {"unknown user", "remote_call.htm?dest=205&user=299@d1.example",
       basic("299@d1.example:pw2"), ""},
  };
  for (auto& c : cases) {
    std::string answer = ask(c.target, c.headers);
    if (c.mode.empty())
      EXPECT_TRUE(is_401(answer, "d1.example")) << c.what << "\n" << answer;
    else
      EXPECT_EQ(answer.rfind("HTTP/1.1 200 ", 0), 0u) << c.what << answer;
    EXPECT_EQ(started(), c.mode) << c.what;
    EXPECT_EQ(answer.find("Set-Cookie"), std::string::npos) << c.what;
    login_guard_clear();
  }
  EXPECT_TRUE(http_sessions.empty());
  // A user without "@" gives an empty realm.
  EXPECT_TRUE(is_401(ask("remote_call.htm?dest=205&user=202"), ""));
  // With one domain the bare number in the header stands for the address.
  domains.delete_row(d2);
  ask("remote_call.htm?dest=205&" + user, basic("202:pw2"));
  EXPECT_EQ(started(), "c2d");
  ask("remote_call.htm?dest=205&" + user, basic("201:pw2"));
  EXPECT_EQ(started(), "");
}

TEST_F(click_request, an_extension_without_web_password_is_never_proven) {
  set_extension(ext[2], col_web_pass, "");
  EXPECT_TRUE(is_401(ask("remote_call.htm?dest=205&user=202@d1.example",
                         basic("202@d1.example:")),
                     "d1.example"));
  EXPECT_TRUE(is_401(ask("remote_call.htm?dest=205&user=202@d1.example&"
                         "auth=202@d1.example:"),
                     "d1.example"));
  EXPECT_EQ(started(), "");
}

TEST_F(click_request, wrong_passwords_count_toward_the_guessing_limit) {
  std::string target = "remote_call.htm?dest=205&user=202@d1.example";
  for (int i = 0; i < login_guard_failures; ++i)
    ask(target, basic("202@d1.example:guess" + std::to_string(i)));
  EXPECT_TRUE(is_401(ask(target, basic("202@d1.example:pw2")), "d1.example"));
  EXPECT_EQ(started(), "");
  // Another address is not refused.
  ask(target, basic("202@d1.example:pw2"), "\x7f\0\0\2");
  EXPECT_EQ(started(), "c2d");
}

TEST_F(click_request, a_session_calls_from_its_own_pages_only) {
  str id("abcdefghij0123456789");
  http_session& s = http_sessions[id];
  s.level = level_user;
  s.variables[str("id")] = str(ext[2], 1);
  s.variables[str("domain")] = str(d1, 1);
  std::string cookie = "Cookie: session=abcdefghij0123456789\r\n";
  std::string answer = ask("remote_call.htm?dest=205", cookie);
  EXPECT_EQ(answer.rfind("HTTP/1.1 200 ", 0), 0u) << answer;
  EXPECT_EQ(started(), "c2d2");
  for (const char* other :
       {"Origin: http://evil.example\r\n", "Sec-Fetch-Site: cross-site\r\n",
        "Referer: http://pbx.example:8080/page.htm\r\n"}) {
    answer = ask("remote_call.htm?dest=205", cookie + other);
    EXPECT_TRUE(is_401(answer, "")) << other << answer;
    EXPECT_EQ(started(), "") << other;
  }
  // A destination that cleans to nothing falls through to the credential.
  EXPECT_TRUE(is_401(ask("remote_call.htm?dest=()", cookie), ""));
  EXPECT_EQ(started(), "");
  // Same-origin requests of the pages pass.
  ask("remote_call.htm?dest=205",
      cookie + "Sec-Fetch-Site: same-origin\r\nOrigin: http://pbx.example\r\n");
  EXPECT_EQ(started(), "c2d2");
  // The session stays as it was: no new one, none removed.
  EXPECT_EQ(http_sessions.size(), 1u);
}

TEST(click_to_dial_credential, header_rules) {
  str user("202@d1.example"), auth("202@d1.example:a");
  auto b64 = [](const char* t) {
    return str("Basic ") + base64_encode(str(t), 18);
  };
  struct {
    bool header;
    str value;
    int domains;
    const char* want;
  } cases[] = {
      {false, str(), 2, "202@d1.example:a"},
      {true, b64("202@d1.example:pw"), 2, "202@d1.example:pw"},
      {true, b64("202:pw"), 2, "202:pw"},
      {true, b64("202:pw"), 1, "202@d1.example:pw"},
      {true, b64("202@:pw"), 1, "202@:pw"},  // "202@" is not "202"
      {true, b64("203:pw"), 1, "203:pw"},
      {true, b64("202:p:w"), 1, "202@d1.example:p:w"},
      {true, b64("202"), 1, "202@d1.example:"},
      {true, str("Digest ") + base64_encode(str("202:pw"), 18), 1,
       "202@d1.example:pw"},  // any scheme word
      {true, str(), 1, ""},
  };
  for (auto& c : cases)
    EXPECT_EQ(
        s(click_to_dial_credential(c.header, c.value, auth, user, c.domains)),
        c.want)
        << s(c.value) << " " << c.domains;
}

}  // namespace
