// The operator panel's and the agent groups' XML replies, byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "../support/pbx_config.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "features/acd_status.h"
#include "foundation/clock.h"
#include "foundation/constants.h"
#include "web/html_escape.h"
#include "web/http_session.h"
#include "web/local_time.h"
#include "webadmin/ajax_replies.h"
#include "webadmin/display_format.h"

namespace {

// Sets up a queue, a hunt group and a conference in one domain and compares the XML replies of the
// panel functions with expected text. The agent reports build their rows through acd_hooks, which
// SetUp wires and TearDown puts back. Those replies are kept for a while, so the tests move the
// clock forward instead of waiting. Watch lists, permissions and call legs are written straight
// into the tables before a reply is requested.
std::string t(const str& v) { return std::string(v.data(), v.length()); }

// Head and tail directly joined are the reply with nothing to report, which several tests expect
// for account 0 or a viewer without permission.
const std::string head = "<?xml version=\"1.0\"?>\r\n<ResultSet>";
const std::string tail = "</ResultSet>\r\n";

// The members queue, hunt and room are account numbers, while group is the row in acds that the
// queue account points to. Tests change agents and managers through group and ask for replies
// through queue.
struct OperatorPanel : pbx_config {
  int queue = 0, group = 0, hunt = 0, room = 0;
  // Copied when the fixture is constructed, before SetUp overwrites the hooks, so TearDown can
  // restore the earlier state.
  acd_entries saved_hooks = acd_hooks;

  void SetUp() override {
    pbx_config::SetUp();
    // The reports' rows as the process wires them.
    acd_hooks.table_rows = html_table_rows;
    // Escapes values for HTML inside the rows. The XML reply then escapes the finished rows again,
    // so a value in a report is escaped twice.
    acd_hooks.escape = html_escape;
    acd_hooks.address_display = format_address_display;
    acd_hooks.local_time = format_local_time;
    group = acds.new_row(false);
    acds.set(group, col_agents, str("201 202"), true, false);
    queue = add_account(d1, t_acds, "300", group);
    int h = hunts.new_row(false);
    hunt = add_account(d1, t_hunts, "400", h);
    int r = conferences.new_row(false);
    // The angle brackets in the name show whether the conference reply escapes it.
    conferences.set(r, col_name, str("Board <1>"), false, false);
    conferences.set(r, col_type, str("scheduled"), true, false);
    room = add_account(d1, t_conferences, "500", r);
    // Entries of earlier tests (same row numbers) are stale from here.
    rtimestamp::advance_for_test(61000);
  }
  void TearDown() override {
    acd_hooks = saved_hooks;
    pbx_config::TearDown();
  }
  // Adds one call between two addresses. A domain of 0 stands for d1; type and start time are the
  // same for every leg, so expected texts can repeat them.
  int add_leg(const char* from, const char* to, const char* state,
              const char* id, const char* trunk = "", int domain = 0) {
    int c = calls.new_row(false);
    calls.set(c, col_domain, str(domain ? domain : d1, 1), false, false);
    calls.set(c, col_from, str(from), false, false);
    calls.set(c, col_to, str(to), false, false);
    calls.set(c, col_state, str(state), false, false);
    calls.set(c, col_type, str("attendant"), false, false);
    calls.set(c, col_id, str(id), false, false);
    calls.set(c, col_start, str("1700000000.250"), false, false);
    calls.set(c, col_trunk, str(trunk), true, false);
    return c;
  }
  // Stores the watch list on the extension that asks, then returns that extension's reply.
  std::string pacusers(const char* list, const char* token = "") {
    set_extension(ext[1], col_pacusers, list);
    return t(ajax_pacusers(ext[1], str(d1, 1), str(token)));
  }
};

// Expected element of an extension with no settings filled in. The calls text goes directly before
// the closing tag, and without calls there is no Calls element.
std::string ex(const char* name, const std::string& calls = "") {
  return std::string("<Ex><Account>") + name +
         "</Account><F></F><D></D><DND></DND><VM></VM><Credit></Credit>" +
         calls + "</Ex>";
}

TEST_F(OperatorPanel, PacusersReplies) {
  struct panel_case {
    const char* name;
    const char* list;
    const char* token;
    std::string expected;
  };
  const panel_case cases[] = {
      {"nothing watched, no indicator", "", "", head + "<Me>0/0</Me>" + tail},
      {"an extension, a hunt group and an unknown name",
       " 202\t 400  nobody\r\n", "", head + "<Me>0/0</Me>" + ex("202") + tail},
      {"the token when there is one", "203", "17",
       head + "<Me>0/0</Me>" + ex("203") + "<Token>17</Token>" + tail},
  };
  for (const panel_case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pacusers(c.list, c.token), c.expected);
  }
  // Without an account there is no Me element and no extension, but the token is still sent back.
  EXPECT_EQ(t(ajax_pacusers(0, str(d1, 1), str("3"))),
            head + "<Token>3</Token>" + tail);
}

TEST_F(OperatorPanel, CallsOfAWatchedExtension) {
  // Extension 202 is the caller here, so the To element shows the called party, 55.
  add_leg("<sip:202@d1.example>", "<sip:55@d1.example>", "connected", "call1",
          "1");
  // Now 202 is the called party, and To shows the caller, 60. The element thus names the other
  // side of the call, whichever direction it has.
  add_leg("\"Sixty <&>\" <sip:60@d1.example>;tag=1", "sip:202@d1.example",
          "alerting", "call2");
  // The next three legs must not appear: this one is idle, the second belongs to another domain,
  // and the third has user 2020, which merely begins with 202.
  add_leg("<sip:202@d1.example>", "<sip:77@d1.example>", "idle", "call3");
  add_leg("<sip:202@d2.example>", "<sip:88@d2.example>", "connected", "call4",
          "", d2);
  add_leg("<sip:2020@d1.example>", "<sip:99@d1.example>", "connected", "call5");
  std::string calls =
      "<Calls><Call><To>55</To><Type>attendant</Type><State>connected"
      "</State><Id>call1</Id><Start>1700000000.250</Start><Trunk>1</Trunk>"
      "</Call><Call><To>60</To><Type>attendant</Type><State>alerting</State>"
      "<Id>call2</Id><Start>1700000000.250</Start><Trunk></Trunk></Call>"
      "</Calls>";
  EXPECT_EQ(pacusers("202 203"),
            head + "<Me>0/0</Me>" + ex("202", calls) + ex("203") + tail);
  // An extension without calls yields no text at all, rather than an empty Calls element.
  EXPECT_EQ(t(pac_extension_calls(str(d1, 1), str("204"))), "");
}

// XML replies use named entities such as &lt; and &apos;, unlike the decimal references in the
// HTML lists.
TEST_F(OperatorPanel, ValuesAreEscaped) {
  // The indicator of the asking extension goes into Me; the VM element of the watched 202 stays
  // empty.
  set_extension(ext[1], col_vm_indicator, "2/3");
  set_extension(ext[2], col_first_name, "Al \"<&>\"");
  set_extension(ext[2], col_display_name, "O'Neil");
  set_extension(ext[2], col_dnd, "true");
  // Credit is stored in the users row, while the name and do-not-disturb values are set through
  // the extension.
  users.set(ext[2], col_credit, str("1.50"), true, false);
  add_leg("\"x\" <sip:a<b@d1.example>", "<sip:202@d1.example>", "ringing",
          "call1", "1");
  std::string reply = pacusers("202");
  EXPECT_EQ(reply,
            head +
                "<Me>2/3</Me><Ex><Account>202</Account><F>Al &quot;&lt;&amp;"
                "&gt;&quot;</F><D>O&apos;Neil</D><DND>true</DND><VM></VM>"
                "<Credit>1.50</Credit><Calls><Call><To>a&lt;b</To><Type>"
                "attendant</Type><State>ringing</State><Id>call1</Id><Start>"
                "1700000000.250</Start><Trunk>1</Trunk></Call></Calls></Ex>" +
                tail);
}

TEST_F(OperatorPanel, QueueAndConferenceListsTakeTheirTypeOnly) {
  // One list mixes all kinds of account. The queue reply picks 300 from it and the conference
  // reply 500, each passing over the rest.
  set_extension(ext[1], col_pacusers, "300 500 202 400");
  EXPECT_EQ(t(ajax_pacqueue(ext[1], str(d1, 1))),
            head + "<Acd><N>300</N><agents>201 202</agents></Acd>" + tail);
  EXPECT_EQ(t(ajax_pacconf(ext[1], str(d1, 1))),
            head +
                "<Conf><N>500</N><D>Board &lt;1&gt;</D><T>scheduled</T>"
                "</Conf>" +
                tail);
  EXPECT_EQ(t(ajax_pacqueue(0, str(d1, 1))), head + tail);
  EXPECT_EQ(t(ajax_pacconf(0, str(d1, 1))), head + tail);
}

// An unset value counts as off, so the first request gives "true" and the second "false". The
// reply does not tell the new state, so the test reads the setting back.
TEST_F(OperatorPanel, DndSwitchesBackAndForth) {
  set_extension(ext[1], col_dnd, "");
  EXPECT_EQ(t(ajax_pacdnd(ext[1])), head + tail);
  EXPECT_EQ(t(get_extension_setting(ext[1], col_dnd)), "true");
  EXPECT_EQ(t(ajax_pacdnd(ext[1])), head + tail);
  EXPECT_EQ(t(get_extension_setting(ext[1], col_dnd)), "false");
  EXPECT_EQ(t(ajax_pacdnd(0)), head + tail);
}

// Builds the least a report needs to judge its viewer: a level, plus the account and domain
// numbers as text variables.
http_session viewer_session(int level, int account, int domain) {
  http_session s;
  s.level = level;
  s.variables[str("id")] = str(account, 1);
  s.variables[str("domain")] = str(domain, 1);
  return s;
}

// The reply is kept per queue and not per viewer: a second user gets the first one's text. After
// 59 seconds it is unchanged, and at 59 + 1 = 60 seconds it is built anew and shows the added
// agent 203.
TEST_F(OperatorPanel, AgentStatisticsAreKeptAMinute) {
  http_session s = viewer_session(level_user, ext[1], d1);
  std::string first = t(ajax_acd_agents(queue, s));
  EXPECT_EQ(first.rfind(head + "<RedirectWaiting>0</RedirectWaiting>"
                               "<RedirectRinging>0</RedirectRinging>"
                               "<HangupWaiting>0</HangupWaiting>"
                               "<HangupRinging>0</HangupRinging>"
                               "<UserInteraction>0</UserInteraction><Agents>",
                        0),
            0u)
      << first;
  EXPECT_NE(first.find("&lt;td&gt;201&lt;/td&gt;"), std::string::npos);
  EXPECT_EQ(first.find("<td>"), std::string::npos);  // escaped as a whole
  EXPECT_EQ(first.find("203"), std::string::npos);
  // Changes the group behind the kept reply, so an old and a new reply can be told apart.
  acds.set(group, col_agents, str("201 202 203"), true, false);
  http_session other = viewer_session(level_user, ext[2], d1);
  EXPECT_EQ(t(ajax_acd_agents(queue, other)), first);  // the cached text
  rtimestamp::advance_for_test(59000);
  EXPECT_EQ(t(ajax_acd_agents(queue, other)), first);
  rtimestamp::advance_for_test(1000);
  std::string later = t(ajax_acd_agents(queue, other));
  EXPECT_NE(later.find("&lt;td&gt;203&lt;/td&gt;"), std::string::npos);
}

TEST_F(OperatorPanel, ManagersAloneSeeTheReport) {
  // The unknown name in the manager list must not disturb the match of 203.
  acds.set(group, col_manager, str("203 nobody"), true, false);
  struct viewer_case {
    const char* name;
    int level, account;
    bool sees;
  };
  const viewer_case cases[] = {
      {"a named manager", level_user, ext[3], true},
      {"another user", level_user, ext[4], false},
      {"a domain administrator", level_domain_admin, 0, true},
      {"the system administrator", level_system_admin, 0, true},
  };
  for (const viewer_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Goes past the minute for which a reply is kept, so one viewer's result is not carried into
    // the next case.
    rtimestamp::advance_for_test(61000);
    http_session s = viewer_session(c.level, c.account, d1);
    std::string reply = t(ajax_acd_agents(queue, s));
    EXPECT_EQ(reply == head + tail, !c.sees) << reply;
    // The call stores the variable "agents" in the session, and does so just for viewers who may
    // see the report.
    EXPECT_EQ(s.variables.count(str("agents")) != 0, c.sees);
  }
  // With no manager named, the restriction falls away: the same user who was refused above now
  // gets the report.
  acds.set(group, col_manager, str(""), true, false);
  http_session s = viewer_session(level_user, ext[4], d1);
  EXPECT_NE(t(ajax_acd_agents(queue, s)), head + tail);
}

TEST_F(OperatorPanel, WaitingCallsShowTheTextsEscaped) {
  int c = calls.new_row(false);
  calls.set(c, col_domain, str(d1, 1), false, false);
  calls.set(c, col_type, c_type_acd, false, false);
  calls.set(c, col_ivr_user, str(queue, 1), false, false);
  calls.set(c, col_ivr_state, str("connected"), false, false);
  // Holds the agent's account number; the report turns it into the extension shown behind the
  // state text, as in "Talking (202)".
  calls.set(c, col_ivr_var3, str(ext[2], 1), false, false);
  calls.set(c, col_from, str("\"A&B\" <sip:55@d1.example>"), false, false);
  calls.set(c, col_to, str("<sip:300@d1.example>"), false, false);
  calls.set(c, col_start, str("1700000000.000"), true, false);
  http_session s = viewer_session(level_user, ext[1], d1);
  s.variables[str("queue")] = str(queue, 1);
  std::string reply = t(ajax_acd_calls(queue, s, str("x"), str("Talking"),
                                       str("Ringing"), str("Waiting")));
  // The ampersand in the caller's name is escaped twice: HTML escaping gives A&#38;B, and XML
  // escaping of the whole row then gives A&amp;#38;B.
  EXPECT_EQ(reply.rfind(head + "<Calls>&lt;tr class=&quot;dual_row1&quot;&gt;"
                               "&lt;td&gt;A&amp;#38;B (55)&lt;/td&gt;",
                        0),
            0u)
      << reply;
  EXPECT_NE(reply.find("&lt;td&gt;Talking (202)&lt;/td&gt;"),
            std::string::npos);
  // The closing Calls tag is 8 characters long, so the last 8 characters before the tail must be
  // that tag.
  EXPECT_EQ(reply.substr(reply.size() - tail.size() - 8), "</Calls>" + tail);
  // Kept 5 s: a new call is not shown yet, then it is.
  calls.set(c, col_ivr_state, str("ringing"), true, false);
  EXPECT_EQ(t(ajax_acd_calls(queue, s, str(), str("Talking"), str("Ringing"),
                             str("Waiting"))),
            reply);
  rtimestamp::advance_for_test(5000);
  // A ringing call shows the bare state text, without an agent's number, although the agent is
  // still stored in the row.
  EXPECT_NE(t(ajax_acd_calls(queue, s, str(), str("Talking"), str("Ringing"),
                             str("Waiting")))
                .find("&lt;td&gt;Ringing&lt;/td&gt;"),
            std::string::npos);
}

}  // namespace
