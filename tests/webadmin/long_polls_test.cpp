// The long polls' replies: built after the wait from the session as it is
// then, and the call list's domain rule.
#include <gtest/gtest.h>

#include <string>

#include "../support/pbx_config.h"
#include "config/schema.h"
#include "provisioning/web_waits.h"
#include "web/http_session.h"
#include "web/web_hooks.h"
#include "webadmin/ajax_replies.h"

namespace {

std::string t(const str& v) { return std::string(v.data(), v.length()); }

// Each reply is wrapped in this pair, including those that carry no data because the session has
// changed.
const std::string head = "<?xml version=\"1.0\"?>\r\n<ResultSet>";
const std::string tail = "</ResultSet>\r\n";
const char* const sid = "abcdefghij0123456789";

// What happens while the poll waits (the hook runs between its
// registration and its wait).
enum class meanwhile { nothing, log_out, other_account, session_removed };
// The hook is a plain function without arguments, so a test tells it what to do through these
// file-level variables.
meanwhile during = meanwhile::nothing;
int changed_account = 0;
bool calls_change = false;
const char* message = nullptr;

// The session is changed first and the poll is notified afterwards, so the poll wakes up to the
// new state. A test must create the session before it polls, because the iterator is used without
// a check. The erase makes the iterator invalid, and it is not used after that.
void while_waiting() {
  auto it = http_sessions.find(str(sid));
  if (during == meanwhile::log_out) it->second.level = level_logged_out;
  if (during == meanwhile::other_account)
    it->second.variables[str("id")] = str("9999");
  if (during == meanwhile::session_removed) http_sessions.erase(it);
  if (changed_account) notify_state_change(changed_account);
  if (message) deliver_instant_message(changed_account, str(message));
  if (calls_change) notify_call_state_change();
}

struct LongPolls : pbx_config {
  // The variables outlive a single test and are reset here, as are the waits, so that tokens start
  // again from 0.
  void SetUp() override {
    pbx_config::SetUp();
    web_waits_reset_for_test();
    web_waits_set_registered_hook(while_waiting);
    during = meanwhile::nothing;
    changed_account = 0;
    calls_change = false;
    message = nullptr;
  }
  // The hook and the session map are global too. They are cleared so that a later test neither
  // runs this hook nor finds this session.
  void TearDown() override {
    web_waits_set_registered_hook(nullptr);
    http_sessions.clear();
    pbx_config::TearDown();
  }
  // Creates the session or overwrites the one with the same id, so a loop can call it again after
  // a case has logged out or removed it. The poll gets its own copy of the level, which stays as
  // it was at the request when the session changes later.
  long_poll_request session(int level, int account, int domain) {
    http_session& s = http_sessions[str(sid)];
    s.level = level;
    s.variables[str("id")] = str(account, 1);
    s.variables[str("domain")] = str(domain, 1);
    long_poll_request poll;
    poll.session_id = str(sid);
    poll.level = level;
    return poll;
  }
};

TEST_F(LongPolls, PanelReplyIsBuiltFromTheSessionAfterTheWait) {
  // The watched name 202 is the account ext[2], whose change wakes the poll below.
  set_extension(ext[1], col_pacusers, "202");
  const std::string panel =
      "<Me>0/0</Me><Ex><Account>202</Account><F></F>"
      "<D></D><DND></DND><VM></VM><Credit></Credit>"
      "</Ex>";
  struct panel_case {
    const char* name;
    meanwhile what;
    std::string body;
  };
  const panel_case cases[] = {
      {"still logged in", meanwhile::nothing, panel},
      {"logged out", meanwhile::log_out, ""},
      {"another account", meanwhile::other_account, ""},
      {"session expired", meanwhile::session_removed, ""},
  };
  // Each case sends back the token of the reply before it, so the poll is up to date and has to
  // wait. The notification raises the token by one, also when the body stays empty: the first case
  // sends 0 and gets 1, the last sends 3 and gets 4.
  int token = 0;
  for (const panel_case& c : cases) {
    SCOPED_TRACE(c.name);
    long_poll_request poll = session(level_user, ext[1], d1);
    during = c.what;
    changed_account = ext[2];  // a watched extension changes: no 120 s
    std::string reply =
        t(ajax_paccalls(ext[1], str(d1, 1), str(token, 1), poll));
    ++token;
    EXPECT_EQ(reply, head + c.body + "<Token>" + std::to_string(token) +
                         "</Token>" + tail);
    EXPECT_FALSE(poll.client_gone);
  }
}

TEST_F(LongPolls, HugeTokensAndListsAreAnsweredNormally) {
  std::string names;
  // Ten thousand names without an account come before the one that exists. They are skipped
  // without an element, and the long list must not cut off the last name.
  for (int i = 0; i < 10000; ++i) names += "x" + std::to_string(i) + " ";
  names += "203";
  set_extension(ext[1], col_pacusers, names.c_str());
  const std::string ex203 =
      "<Ex><Account>203</Account><F></F><D></D><DND>"
      "</DND><VM></VM><Credit></Credit></Ex>";
  // A million digits, a number followed by markup, and an empty token. The reply carries the
  // current token 0 and repeats nothing of what was sent; no change is notified during these
  // polls.
  for (const std::string& token :
       {std::string(1 << 20, '7'), std::string("12abc<>"), std::string()}) {
    long_poll_request poll = session(level_user, ext[1], d1);
    std::string reply = t(ajax_paccalls(
        ext[1], str(d1, 1), str(token.data(), int(token.size())), poll));
    EXPECT_EQ(reply, head + "<Me>0/0</Me>" + ex203 + "<Token>0</Token>" + tail);
  }
}

TEST_F(LongPolls, MessageReachesOnlyTheSameSession) {
  struct im_case {
    const char* name;
    meanwhile what;
    std::string im;
  };
  const im_case cases[] = {
      {"delivered", meanwhile::nothing, "<IM>1 &lt; 2 &amp; 3</IM>"},
      {"logged out meanwhile", meanwhile::log_out, "<IM></IM>"},
  };
  for (const im_case& c : cases) {
    SCOPED_TRACE(c.name);
    long_poll_request poll = session(level_user, ext[1], d1);
    during = c.what;
    // The message goes to the polling account itself. After a log-out during the wait the reply
    // keeps its form, but the IM element is empty.
    changed_account = ext[1];
    message = "1 < 2 & 3";
    EXPECT_EQ(t(ajax_wait_for_im(str(d1, 1), ext[1], poll)),
              head + c.im + tail);
  }
  EXPECT_EQ(t(im_reply(str())), head + "<IM></IM>" + tail);
}

TEST_F(LongPolls, CallListOfAllDomainsIsTheSystemAdministrators) {
  // Returns the call's index element, which identifies the call in a reply regardless of its other
  // texts.
  auto primary_leg = [&](int domain) {
    int c = calls.new_row(false);
    calls.set(c, col_domain, str(domain, 1), false, false);
    calls.set(c, col_from, str("<sip:201@d1.example>"), false, false);
    calls.set(c, col_to, str("<sip:202@d1.example>"), false, false);
    calls.set(c, col_state, str("connected"), true, false);
    return "<Index>" + std::to_string(c) + "</Index>";
  };
  std::string in_d1 = primary_leg(d1), in_d2 = primary_leg(d2);
  struct list_case {
    const char* name;
    int level;
    const char* flag;
    bool shows_d2;
  };
  // The flag counts for the system administrator alone, and just the exact value "true" limits the
  // list to the session's domain. Lower levels get their own domain even with an empty flag, which
  // would otherwise mean all domains.
  const list_case cases[] = {
      {"system administrator, all domains", level_system_admin, "", true},
      {"system administrator, own domain", level_system_admin, "true", false},
      {"another flag value: all domains", level_system_admin, "yes", true},
      {"domain administrator", level_domain_admin, "", false},
      {"user", level_user, "", false},
  };
  for (const list_case& c : cases) {
    SCOPED_TRACE(c.name);
    long_poll_request poll = session(c.level, ext[1], d1);
    // A stale token: answered after the delay alone.
    std::string reply =
        t(ajax_call_list(str(c.flag), str(d1, 1), str("stale"), poll));
    // rfind with position 0 tests for a prefix: the reply must begin with the current token, not
    // with the stale one that was sent.
    EXPECT_EQ(reply.rfind(head + "<Token>0</Token><Calls>", 0), 0u) << reply;
    EXPECT_NE(reply.find(in_d1), std::string::npos);
    EXPECT_EQ(reply.find(in_d2) != std::string::npos, c.shows_d2);
  }
  // Token 0 is the current one, so this poll waits until the hook reports a call change. By then
  // the session is gone, and the reply must have no call list at all, not even an empty one.
  long_poll_request poll = session(level_system_admin, 0, d1);
  during = meanwhile::session_removed;
  calls_change = true;
  EXPECT_EQ(
      t(ajax_call_list(str(), str(d1, 1), str("0"), poll)).find("<Calls>"),
      std::string::npos);
}

}  // namespace
