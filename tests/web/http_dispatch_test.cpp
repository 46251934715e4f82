// Answers and dispatch of the web server: the exact texts of the senders,
// caching, the families each request reaches, the method rule, the row
// arguments a domain administrator may name, and the AJAX action table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "../config/account_fixture.h"
#include "config/setting_numbers.h"
#include "foundation/hash.h"
#include "foundation/run_locks.h"
#include "web/embedded_files.h"
#include "web/http_request.h"
#include "web/http_responses.h"
#include "web/login_guard.h"
#include "web/web_hooks.h"

namespace {

std::string text(const str& s) { return std::string(s.data(), s.length()); }

// What the stand-ins of the administration were handed.
std::string form_page;
std::map<str, str> form_args;
std::string suggest_kind;

// Keeps copies of the page and its arguments for the test to inspect after the request is gone,
// and answers 200 so that ask() has something to return.
void record_form(http_request& request, const str& page,
                 std::map<str, str>& args) {
  form_page = text(page);
  form_args = args;
  request.send_ok(str("FORM"), str("text/plain"), true);
}
// Only the kind is recorded. The answer is four bytes long, which ajax_table finds again as its
// Content-Length.
str record_suggest(const str& kind, const str&, const str&, const str&) {
  suggest_kind = text(kind);
  return str("<s/>");
}

// Sends complete requests to an http_request without a socket and collects the answers in `sent`.
// Hooks, sessions, login guard and web directory are global, so TearDown puts them back before the
// account fixture is taken down.
struct dispatch_fixture : account_fixture {
  str sent;
  // Copied when the fixture is constructed, hence before SetUp or a test replaces a hook.
  web_entries saved = web_hooks;
  int dom = 0;
  void SetUp() override {
    account_fixture::SetUp();
    std::filesystem::create_directories("html/sub");
    std::ofstream("html/sub/a.txt") << "AAA";
    std::ofstream("html/pic.gif") << "GIF89a";
    std::ofstream("html/dom_index.htm") << "<html>DOM</html>";
    std::ofstream("html/reg_index.htm") << "<html>REG</html>";
    set_web_directory(str("html/"));
    web_hooks.form_action = record_form;
    web_hooks.ajax_suggest = record_suggest;
    form_page.clear();
    form_args.clear();
    suggest_kind.clear();
    dom = add_domain("localhost");
    // Held for the whole test, so every request runs with this mutex locked. TearDown clears the
    // sessions before releasing it.
    ctrl_run_mutex.lock();
  }
  void TearDown() override {
    http_sessions.clear();
    login_guard_clear();
    ctrl_run_mutex.unlock();
    web_hooks = saved;
    web_directory = str("html/");
    account_fixture::TearDown();
  }
  // One request on a fresh connection from `peer`; returns the answer.
  std::string ask(const std::string& request, const char* peer = "\x7f\0\0\1") {
    // Each call drops the previous answer. receive() gets the whole request at once and has
    // answered when it returns, so `sent` can be read directly.
    sent.clear();
    http_request r;
    r.capture = &sent;
    // The address is four raw bytes, by default 127.0.0.1. The length must be given because two of
    // them are zero.
    r.peer_ip = str(peer, 4);
    r.receive(str(request.data(), int(request.size())));
    return text(sent);
  }
  // Calling this again with the same id changes the level of the existing session and keeps its
  // other variables. The domain is stored as text; tests that need an administrator of another
  // domain overwrite it.
  str add_session(int level, const char* id = "abcdefghij0123456789") {
    http_session& s = http_sessions[str(id)];
    s.level = level;
    s.variables[str("domain")] = str(dom, 1);
    return str(id);
  }
  // Ends its own line only, so callers add one more line end to close the head.
  static std::string cookie(const str& id) {
    return "Cookie: session=" + text(id) + "\r\n";
  }
};

TEST_F(dispatch_fixture, dates_types_and_etags) {
  // An argument of 0 gives the form with spaces and a time of midnight. The 2592000 seconds below,
  // 30 days, give the form with dashes and any time of day. Patterns are used because the date
  // depends on the day of the run.
  EXPECT_TRUE(std::regex_match(
      text(web_date(0)),
      std::regex("(Sun|Mon|Tue|Wed|Thu|Fri|Sat), \\d\\d (Jan|Feb|Mar|Apr|May|"
                 "Jun|Jul|Aug|Sep|Oct|Nov|Dec) \\d{4} 00:00:00 GMT")));
  EXPECT_TRUE(std::regex_match(
      text(web_date(2592000)),
      std::regex("\\w{3}, \\d\\d-\\w{3}-\\d{4} \\d\\d:\\d\\d:\\d\\d GMT")));
  // The type depends on the extension in lower case: a.GIF, the unlisted png and a bare "gif"
  // without a dot all get the general type.
  struct row {
    const char* name;
    const char* type;
  } rows[] = {{"a.gif", "image/gif"},
              {"a.jpg", "image/jpg"},
              {"a.tif", "image/tiff"},
              {"a.bmp", "image/bmp"},
              {"a.ico", "image/x-icon"},
              {"a.css", "text/css"},
              {"a.wav", "audio/wav"},
              {"a.png", "application/octet-stream"},
              {"a.GIF", "application/octet-stream"},
              {"gif", "application/octet-stream"}};
  for (const row& r : rows)
    EXPECT_EQ(text(content_type_for(str(r.name))), r.type) << r.name;
  // The header is found whatever its case, and blanks and quotes around the tag are removed.
  EXPECT_EQ(
      text(if_none_match(str("X: y\r\nif-none-match:  \"abc\" \r\n\r\n"))),
      "abc");
  // The tag is made from the file name, as the first 20 digits of its MD5, and the version. The
  // content has no part in it, which is why the next test gets a 304 for a changed file.
  EXPECT_EQ(text(web_file_etag(str("style.css"))),
            text(md5_hex(str("style.css")).left(20)) + ":3.5.0.3301");
}

TEST_F(dispatch_fixture, static_file_and_its_304) {
  str id = add_session(level_system_admin);
  // The first request carries no tag and gets the file in full. The tag it is given is the one the
  // later requests send back.
  std::string a = ask("GET /pic.gif HTTP/1.1\r\n" + cookie(id) + "\r\n");
  std::string tag = text(web_file_etag(str("pic.gif")));
  EXPECT_NE(a.find("HTTP/1.1 200 Ok\r\nDate: "), std::string::npos);
  EXPECT_NE(a.find("\r\nServer: PBX/3.5.0.3301 (Linux)\r\nConnection: "
                   "Keep-Alive\r\nKeep-Alive: timeout=15\r\nETag: \"" +
                   tag + "\"\r\nLast-Modified: "),
            std::string::npos)
      << a;
  EXPECT_NE(a.find("Cache-Control: public\r\nContent-Type: "
                   "image/gif\r\nContent-Length: 6\r\n\r\nGIF89a"),
            std::string::npos);
  // The file changes; the tag stays, with or without quotes.
  std::ofstream("html/pic.gif") << "GIF89b";
  for (std::string v : {"\"" + tag + "\"", tag}) {
    std::string b = ask("GET /pic.gif HTTP/1.1\r\n" + cookie(id) +
                        "If-None-Match: " + v + "\r\n\r\n");
    // rfind with position 0 looks only at the start of the answer, so a result of 0 means that it
    // begins with this text.
    EXPECT_EQ(b.rfind("HTTP/1.1 304 Not Modified\r\n", 0), 0u) << b;
    // Ending in the blank line shows that the 304 has no body.
    EXPECT_EQ(b.substr(b.size() - 4), "\r\n\r\n");
  }
  // A page is expanded and never cached.
  std::string p = ask("GET /dom_index.htm HTTP/1.1\r\n" + cookie(id) + "\r\n");
  EXPECT_NE(p.find("Content-Type: text/html\r\nCache-Control: "
                   "no-cache\r\nCache-Control: no-store\r\n"),
            std::string::npos);
  EXPECT_EQ(p.find("ETag"), std::string::npos);
  // HEAD: the same head, no body.
  std::string h = ask("HEAD /pic.gif HTTP/1.1\r\n" + cookie(id) + "\r\n");
  // HEAD still states the 6 bytes that GET would send.
  EXPECT_NE(h.find("Content-Length: 6\r\n\r\n"), std::string::npos);
  EXPECT_EQ(h.substr(h.size() - 4), "\r\n\r\n");
}

TEST_F(dispatch_fixture, exact_texts_of_senders) {
  sent.clear();
  http_request r;
  r.capture = &sent;
  // The senders are called directly, with no request received before. The length of 22 is the 20
  // characters of the text and its line end.
  r.send_unauthorized(str("pbx"));
  EXPECT_EQ(text(sent),
            "HTTP/1.1 401 Unauthorized\r\nWww-Authenticate: Basic "
            "REALM=\"pbx\"\r\nContent-Type: text/plain\r\nContent-Length: "
            "22\r\n\r\nUnauthorized request\r\n");
  sent.clear();
  r.send_ok(str(), str(), false);
  // The last 27 characters are this header and the blank line, so neither a no-store line nor a
  // length follows it.
  EXPECT_EQ(text(sent).substr(text(sent).size() - 27),
            "Cache-Control: no-cache\r\n\r\n");
  str id = add_session(level_system_admin);
  // The session is needed to see the 404, since without one this request would end in the login
  // redirect.
  std::string missing = ask("GET /nope.htm HTTP/1.1\r\n" + cookie(id) + "\r\n");
  EXPECT_EQ(missing.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u);
  EXPECT_NE(missing.find("<H1>File nope.htm not found</H1>"),
            std::string::npos);
  // The hint names where the log goes: no log file is kept by default.
  EXPECT_NE(missing.find("error output when it runs with --no-daemon"),
            std::string::npos);
  EXPECT_NE(missing.find("log_filename when one is set (none by default)"),
            std::string::npos);
}

TEST_F(dispatch_fixture, methods_of_a_logged_in_session) {
  str id = add_session(level_system_admin);
  // The page exists and the session is a system administrator's, so the refusal is due to the
  // method alone.
  for (const char* m : {"PUT", "DELETE", "OPTIONS", "PATCH", "TRACE"}) {
    std::string a = ask(std::string(m) + " /dom_index.htm HTTP/1.1\r\n" +
                        cookie(id) + "\r\n");
    EXPECT_EQ(a.rfind("HTTP/1.1 405 Method Not Allowed\r\nAllow: GET, HEAD, "
                      "POST\r\n",
                      0),
              0u)
        << m;
    EXPECT_NE(a.find("\r\n\r\n<html>Unknown request</html>\n"),
              std::string::npos);
  }
}

TEST_F(dispatch_fixture, forms_reach_form_action_and_the_body_wins) {
  str id = add_session(level_system_admin);
  // The hook gets the page name without the leading slash and without the query.
  ask("GET /dom_index.htm?a=1 HTTP/1.1\r\n" + cookie(id) + "\r\n");
  EXPECT_EQ(form_page, "dom_index.htm");
  std::string body = "x=body&y=2";
  // x is in both the query and the body, and the body's value is kept. z is only in the query and
  // still arrives.
  ask("POST /dom_index.htm?x=query&z=3 HTTP/1.1\r\n" + cookie(id) +
      "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\n\r\n" + body);
  EXPECT_EQ(text(form_args[str("x")]), "body");
  EXPECT_EQ(text(form_args[str("z")]), "3");
  // Each delimiter is the boundary with two dashes before it, and the closing one has two more
  // behind. The header below gives the boundary in quotes, which are not part of it.
  std::string mp =
      "--b1\r\nContent-Disposition: form-data; name=\"Field\"\r\n\r\nv\r\n"
      "--b1--\r\n";
  ask("POST /dom_index.htm HTTP/1.1\r\n" + cookie(id) +
      "Content-Type: multipart/form-data; boundary=\"b1\"\r\nContent-Length: " +
      std::to_string(mp.size()) + "\r\n\r\n" + mp);
  EXPECT_EQ(text(form_args[str("Field")]), "v");
  // No closing delimiter: 400, not silence.
  std::string bad = "--b1\r\nContent-Disposition: form-data; name=\"F\"\r\n";
  // The part breaks off within its own headers, although Content-Length matches the bytes sent.
  std::string a = ask("POST /dom_index.htm HTTP/1.1\r\n" + cookie(id) +
                      "Content-Type: multipart/form-data; boundary=b1\r\n"
                      "Content-Length: " +
                      std::to_string(bad.size()) + "\r\n\r\n" + bad);
  EXPECT_EQ(a.rfind("HTTP/1.1 400 ", 0), 0u);
}

TEST_F(dispatch_fixture, public_answers_and_their_limits) {
  // None of these requests has a cookie. A .cgi name is refused even when a path and a query
  // follow it, and a missing provisioning file gives 404 instead of the login redirect.
  struct row {
    std::string request;
    const char* starts;
  } rows[] = {
      {"GET /sub/a.txt HTTP/1.1\r\n\r\n", "HTTP/1.1 200 Ok"},
      {"GET /x.cgi HTTP/1.1\r\n\r\n", "HTTP/1.1 500 Loop Detected"},
      {"GET /x.cgi/y?q=1 HTTP/1.1\r\n\r\n", "HTTP/1.1 500 Loop Detected"},
      {"GET /performance/cab.bmp HTTP/1.1\r\n\r\n", "HTTP/1.1 200 Ok"},
      {"GET /provisioning/x.cfg HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found"},
      // Everything else without a session goes to the login redirect (slow,
      // 2 s), which the end-to-end tests check.
  };
  for (const row& r : rows)
    EXPECT_EQ(ask(r.request).rfind(r.starts, 0), 0u) << r.request;
  // The picture is also served without its extension, and still as image/bmp.
  std::string bmp = ask("GET /performance/cab HTTP/1.1\r\n\r\n");
  EXPECT_NE(bmp.find("Content-Type: image/bmp"), std::string::npos);
  // The 4 is the length of the blank line sequence, so what remains is the body alone.
  EXPECT_EQ(bmp.size() - bmp.find("\r\n\r\n") - 4, 126u);
}

TEST_F(dispatch_fixture, soap_by_content_type_and_address) {
  // The address means nothing to the server; the content type alone selects the SOAP handler, and
  // its charset parameter doesn't disturb that. The body is five bytes with its line end.
  std::string soap =
      "POST /any HTTP/1.1\r\nContent-Type: text/xml; charset=utf-8\r\n"
      "Content-Length: 5\r\n\r\n<a/>\n";
  EXPECT_EQ(ask(soap).rfind("HTTP/1.1 501 Not Implemented\r\nContent-Type: "
                            "application/xml\r\nContent-Length: 0\r\n\r\n",
                            0),
            0u);
  // With no body the answer is 200 with an empty reason, and the space after the number stays.
  std::string empty =
      "POST /any HTTP/1.1\r\nContent-Type: application/xml\r\n\r\n";
  EXPECT_EQ(ask(empty),
            "HTTP/1.1 200 \r\nContent-Type: application/xml\r\n"
            "Content-Length: 0\r\n\r\n");
}

TEST_F(dispatch_fixture, domain_administrators_name_rows_of_their_domain) {
  // Two domains with one extension each: the session belongs to dom, so row `theirs` is outside it
  // and row `mine` inside.
  int other = add_domain("other.example");
  int mine = add_extension(dom, {"41"}, "Mine");
  int theirs = add_extension(other, {"42"}, "Theirs");
  str id = add_session(level_domain_admin);
  // Only the foreign id is dropped. The request goes on, and skip from the same query is stored.
  ask("GET /dom_index.htm?id=" + std::to_string(theirs) +
      "&skip=5 HTTP/1.1\r\n" + cookie(id) + "\r\n");
  http_session& s = http_sessions[id];
  // Uses count() because operator[] would create the entry whose absence is checked.
  EXPECT_EQ(s.variables.count(str("id")), 0u);
  EXPECT_EQ(text(s.variables[str("skip")]), "5");
  ask("GET /dom_index.htm?id=" + std::to_string(mine) + " HTTP/1.1\r\n" +
      cookie(id) + "\r\n");
  EXPECT_EQ(text(http_sessions[id].variables[str("id")]), std::to_string(mine));
  // The system administrator is not limited.
  str admin = add_session(level_system_admin, "zzzzzzzzzz0123456789");
  ask("GET /reg_index.htm?id=" + std::to_string(theirs) + " HTTP/1.1\r\n" +
      cookie(admin) + "\r\n");
  EXPECT_EQ(text(http_sessions[admin].variables[str("id")]),
            std::to_string(theirs));
}

TEST_F(dispatch_fixture, ajax_table) {
  str id = add_session(level_user);
  auto ajax = [&](const std::string& query) {
    return ask("GET /ajax.htm?" + query + " HTTP/1.1\r\n" + cookie(id) +
               "\r\n");
  };
  // An unknown action gets an empty 404 of type text/xml, not the HTML page of a missing file.
  EXPECT_EQ(ajax("action=nothing"),
            "HTTP/1.1 404 Not Found\r\nContent-Type: text/xml\r\n"
            "Content-Length: 0\r\n\r\n");
  // The kind comes from the parameter that is filled: extension is present but empty and is passed
  // over, and conference is taken although ivr has a value too.
  std::string s = ajax("action=search_suggest&extension=&conference=4&ivr=2");
  EXPECT_EQ(suggest_kind, "conference");
  EXPECT_NE(s.find("200 Ok\r\nContent-Type: text/xml\r\nContent-Length: 4"),
            std::string::npos);
  // Without any parameter to name a kind there is nothing to suggest, hence 404.
  EXPECT_EQ(ajax("action=search_suggest").rfind("HTTP/1.1 404", 0), 0u);
  EXPECT_EQ(ajax("action=csta&cmd=Dial").rfind("HTTP/1.1 404", 0), 0u);
  // acd_agents restarts the expiry, pacusers does not.
  http_sessions[id].variables[str("queue")] = str("7");
  // Disarmed first, so that is_armed() shows what the next request did. pacusers has to come
  // before acd_agents, which arms the timer.
  http_sessions[id].expiry.clear();
  ajax("action=pacusers");
  EXPECT_FALSE(http_sessions[id].expiry.is_armed());
  ajax("action=acd_agents");
  EXPECT_TRUE(http_sessions[id].expiry.is_armed());
}

// The table of failures is global and this test has no fixture, so it is emptied at the start,
// between the two halves and at the end.
TEST(login_guard, five_failures_refuse_the_address_only) {
  login_guard_clear();
  str a("10.0.0.1"), b("10.0.0.2");
  // Four failures stay below the limit; the fifth, after the check, blocks the address.
  for (int i = 0; i < 4; ++i) login_failed(a);
  EXPECT_FALSE(login_refused(a));
  login_failed(a);
  EXPECT_TRUE(login_refused(a));
  EXPECT_FALSE(login_refused(b));
  // The table stays bounded; the oldest unblocked address goes first, so
  // a flood of failing addresses never frees a blocked one.
  for (int i = 0; i < login_guard_addresses + 10; ++i)
    login_failed(str::format("10.1.%d.%d", i / 256, i % 256));
  EXPECT_TRUE(login_refused(a));
  // Only when every address is blocked does the one ending first go.
  login_guard_clear();
  for (int i = 0; i < login_guard_addresses; ++i)
    for (int f = 0; f < login_guard_failures; ++f)
      login_failed(str::format("10.2.%d.%d", i / 256, i % 256));
  login_failed(b);
  EXPECT_FALSE(login_refused(str("10.2.0.0")));
  EXPECT_TRUE(login_refused(str("10.2.0.1")));
  login_guard_clear();
}

}  // namespace

namespace {

// Zero means that the hook has not been called.
int mwi_account = 0;
void record_mwi(int account) { mwi_account = account; }

TEST_F(dispatch_fixture, index_page_by_level) {
  // The fixture writes only the other two index pages.
  std::ofstream("html/usr_index.htm") << "<html>USR</html>";
  const char* pages[] = {"REG", "DOM", "USR"};
  // The level is the index into pages. The same session id is used in each pass, so the one
  // session changes its level.
  for (int level = 0; level < 3; ++level) {
    str id = add_session(level);
    std::string a = ask("GET / HTTP/1.1\r\n" + cookie(id) + "\r\n");
    EXPECT_NE(a.find(std::string("<html>") + pages[level] + "</html>"),
              std::string::npos)
        << level;
  }
}

TEST_F(dispatch_fixture, csta_goes_to_the_soap_handler) {
  str id = add_session(level_user);
  std::string body = "<MakeCall/>";
  // No content type is given, so it is the csta action that leads to the SOAP handler and its 501
  // in XML.
  std::string a =
      ask("POST /ajax.htm?action=csta&cmd=MakeCall HTTP/1.1\r\n" + cookie(id) +
          "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  EXPECT_EQ(a.rfind("HTTP/1.1 501 Not Implemented\r\nContent-Type: "
                    "application/xml\r\n",
                    0),
            0u)
      << a;
  // The same request without a body never gets that far and ends in 404.
  a = ask("POST /ajax.htm?action=csta&cmd=MakeCall HTTP/1.1\r\n" + cookie(id) +
          "\r\n");
  EXPECT_EQ(a.rfind("HTTP/1.1 404 Not Found", 0), 0u);
}

TEST_F(dispatch_fixture, voicemail_message_for_whom_it_may_go) {
  // Replaced for this test only; TearDown restores all hooks from the saved copy.
  web_hooks.mailbox_update_mwi = record_mwi;
  mwi_account = 0;
  int other = add_domain("other.example");
  int owner = add_extension(dom, {"41"}, "Owner");
  int stranger = add_extension(dom, {"42"}, "Stranger");
  std::filesystem::create_directories("recordings");
  std::ofstream("recordings/m1.wav") << "RIFFWAVE";
  int m = messages.new_row(false);
  // The message belongs to the owner through col_user and starts out as new.
  messages.set(m, col_user, str(owner, 1), false, false);
  messages.set(m, col_filename, str("recordings/m1.wav"), false, false);
  messages.set(m, col_new, str("true"), false, false);
  std::string get =
      "GET /message.wav?msg=" + std::to_string(m) + " HTTP/1.1\r\n";
  // Signs a user in as the given account by way of the session's id variable. Each caller passes
  // its own session id, so that one user doesn't take over another's session.
  auto user_of = [&](int account, const char* sid) {
    str id = add_session(level_user, sid);
    http_sessions[id].variables[str("id")] = str(account, 1);
    return id;
  };
  // The stranger is in the owner's domain, so being in the same domain is not enough for a user.
  str them = user_of(stranger, "stranger0123456789ab");
  EXPECT_EQ(ask(get + cookie(them) + "\r\n").find("RIFFWAVE"),
            std::string::npos);
  str far = add_session(level_domain_admin, "faradmin0123456789ab");
  // Overwrites the domain that add_session stored, which makes this an administrator of the other
  // domain.
  http_sessions[far].variables[str("domain")] = str(other, 1);
  EXPECT_EQ(ask(get + cookie(far) + "\r\n").find("RIFFWAVE"),
            std::string::npos);
  // The refused requests must not report the message as heard.
  EXPECT_EQ(mwi_account, 0);
  str mine = user_of(owner, "owner00123456789abcd");
  std::string a = ask(get + cookie(mine) + "\r\n");
  // The sound data follows the content type directly, with no length header between them.
  EXPECT_NE(a.find("Content-Type: audio/wav\r\n\r\nRIFFWAVE"),
            std::string::npos)
      << a;
  // Fetching by the owner clears the new mark and calls the hook with the owner's account.
  EXPECT_EQ(text(messages.get(m, col_new)), "false");
  EXPECT_EQ(mwi_account, owner);
}

}  // namespace
