// New incoming calls: the policy answer, trunk credentials, limits, the
// refusals of handle_new_call, trunk number formats, DID mapping, hot
// desking, the row it leaves and the Replaces takeover.
#include "callcontrol/new_calls.h"

#include <functional>

#include "../callcontrol/leg_fixture.h"
#include "callcontrol/calls.h"
#include "callcontrol/incoming_call_messages.h"
#include "callcontrol/unknown_account.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "features/entries.h"
#include "services/entries.h"
#include "sip/name_addr.h"

namespace {

struct NewCalls : leg_fixture {
  int hunt = 0;
  void SetUp() override {
    leg_fixture::SetUp();
    fill_service_entries();
    fill_feature_entries();
    // Calls that reach a mailbox keep their row this way, and several tests read from that row
    // which account the call came to.
    stand_in::keep_mailbox_calls();
    int h = hunts.new_row(false);
    // An account that is no extension and has no password here, for the cases in which such an
    // account is the caller.
    hunt = add_account(d1, t_hunts, "300", h);
    // Password and address range of 201 come back in its policy answer as Password and Trusted.
    set_extension(ext[1], col_password, "pw1");
    set_extension(ext[1], col_auth_adr, "10.0.0.0/8");
  }

  std::vector<bus_command> policy(const char* from, const char* trunk) {
    dialog_policy_info q;
    q.call_id = str("leg@h#1");
    q.from = str(from);
    q.to = str("<sip:202@d1.example>");
    q.transport = str("udp:127.0.0.1:5062");
    q.trunk = str(trunk);
    check_call_authentication(q);
    return bus.drain();
  }

  // The id, privacy and replaces fields are left at their defaults; a test that needs one sets it
  // on the result before run.
  new_call_info call(const char* from, const char* to, const char* uri,
                     const char* trunk = "") {
    new_call_info c;
    c.call_id = str("in@h#7");
    c.from = str(from);
    c.to = str(to);
    c.uri = str(uri);
    c.trunk = str(trunk);
    c.transport = str("udp:127.0.0.1:5062");
    return c;
  }
  std::vector<bus_command> run(const new_call_info& c) {
    handle_new_call(c);
    return bus.drain();
  }
};

// On the loopback trunk and on trusted trunk t1 no login is asked for, whoever the From names.
// Otherwise an account of the system has to log in, even when the call comes over t2, and Trunk is
// then false. An unknown user is taken as the trunk's own call on t2, but without a trunk is asked
// for a login as well.
TEST_F(NewCalls, PolicyAnswers) {
  trunks.set(t1, col_trusted, str("true"), false, false);
  trunks.set(t2, col_redirect, str("true"), false, false);
  std::string T1 = std::to_string(t1), T2 = std::to_string(t2);
  struct {
    const char* from;
    std::string trunk;
    const char* found;
    const char* trunk_flag;  // "" when not sent
    const char* realm;
    const char* user;
    const char* password;
    const char* log;
  } cases[] = {
      {"<sip:201@d1.example>", "lo", "true", "true", "", "", "",
       "No authentication of user because call comes from loopback trunk"},
      {"<sip:201@d1.example>", T1, "true", "true", "", "", "",
       "No authentication of user because call comes from trusted trunk"},
      {"\"A\" <sip:201@d1.example>;tag=x", T2, "true", "false", "d1.example",
       "201", "pw1", ""},
      {"<sip:201@D1.Example>", "", "true", "false", "d1.example", "201", "pw1",
       ""},
      {"<sip:300@d1.example>", "", "true", "false", "d1.example", "300", "?",
       ""},
      {"<sip:300@d1.example>", T1, "true", "true", "", "", "",
       "No authentication of user because call comes from trusted trunk"},
      {"<sip:999@d1.example>", "", "true", "false", "d1.example", "999", "?",
       ""},
      {"<sip:999@d1.example>", T2, "true", "true", "", "", "", ""},
  };
  for (const auto& c : cases) {
    forget_log();
    auto sent = policy(c.from, c.trunk.c_str());
    ASSERT_EQ(sent.size(), 1u) << c.from << " " << c.trunk;
    const bus_command& p = sent[0];
    EXPECT_EQ(p.name, "SetDialogPolicy");
    EXPECT_EQ(p.child("CallID"), "leg@h#1");
    EXPECT_EQ(p.child("Found"), c.found) << c.from << " " << c.trunk;
    if (std::string(c.found) == "false") {
      EXPECT_EQ(p.children.size(), 2u);
      continue;
    }
    EXPECT_EQ(p.child("Trunk"), c.trunk_flag) << c.from << " " << c.trunk;
    EXPECT_EQ(p.child("Realm"), c.realm);
    EXPECT_EQ(p.child("Username"), c.user);
    // "?": the password of no account, which nobody knows.
    EXPECT_EQ(p.child("Password"), std::string(c.password) == "?"
                                       ? s(unknown_account_password())
                                       : std::string(c.password));
    // The address range goes out along with the password of a real account; in the cases without a
    // login and in those with the password of no account it is empty.
    EXPECT_EQ(p.child("Trusted"),
              std::string(c.password).empty() || *c.password == '?'
                  ? ""
                  : "10.0.0.0/8");
    if (*c.log) EXPECT_TRUE(logged(c.log)) << c.log;
  }
}

TEST_F(NewCalls, TrunkCredentials) {
  trunks.set(t1, col_reg_account, str("acct"), false, false);
  trunks.set(t1, col_reg_pass, str("secret"), false, false);
  // An empty text, 0, the loopback name and a negative number stand for no trunk row, so no
  // command is sent at all.
  for (const char* none : {"", "0", "lo", "-3"}) {
    send_trunk_credentials(str("k@h#1"), str(none));
    EXPECT_TRUE(bus.drain().empty()) << none;
  }
  send_trunk_credentials(str("k@h#1"), str(t1, 1));
  auto sent = bus.drain();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "SetDialogCredentials");
  EXPECT_EQ(sent[0].child("Username"), "acct");
  EXPECT_EQ(sent[0].child("Password"), "secret");
  // Until here col_reg_user was empty and col_reg_account served as the user name; once it is set
  // it goes first.
  trunks.set(t1, col_reg_user, str("user"), false, false);
  send_trunk_credentials(str("k@h#1"), str(t1, 1));
  EXPECT_EQ(bus.drain()[0].child("Username"), "user");
}

TEST_F(NewCalls, LimitsAdmitTheMaximum) {
  set_setting(setting_max_calls, str("10"), false);
  // Nine calls in d1. With one more that makes 10, which is not above the maximum of 10, so the
  // first check admits it.
  for (int i = 0; i < 9; i++)
    leg(("c" + std::to_string(i) + "@h#1").c_str(), "", 0, d1);
  leg("sec@h#1", "c0@h#1", 0, d1);  // secondary legs do not count
  EXPECT_TRUE(check_call_limits(d1, 1));
  // The tenth call belongs to d2 but counts for the system limit all the same: 10 and 1 make 11,
  // and the check for d1 fails.
  leg("c9@h#1", "", 0, d2);
  EXPECT_FALSE(check_call_limits(d1, 1));
  EXPECT_TRUE(
      logged("System has already 10 calls, rejecting additional 1 "
             "calls because of maximum 10"));
  // An empty setting means no system limit, so from here on the limit of the domain decides alone.
  // d1 has nine calls of its own: a maximum of 9 refuses one more, a maximum of 10 admits it, and
  // d2 without a limit is not affected.
  set_setting(setting_max_calls, str(""), false);
  domains.set(d1, col_max_calls, str("9"), false, false);
  EXPECT_FALSE(check_call_limits(d1, 1));
  EXPECT_TRUE(
      logged("Domain d1.example has already 9 calls, rejecting "
             "additional 1 calls because of maximum 9"));
  EXPECT_TRUE(check_call_limits(d2, 1));
  domains.set(d1, col_max_calls, str("10"), false, false);
  EXPECT_TRUE(check_call_limits(d1, 1));
}

TEST_F(NewCalls, EmergencyNumbers) {
  // More than one blank stands between the entries, so the empty number asked for below must not
  // match a gap. "11" is just the beginning of 112 and must not match either: an entry counts as a
  // whole.
  domains.set(d1, col_e911, str("911  112   999"), false, false);
  EXPECT_TRUE(is_emergency_number(d1, str("112")));
  EXPECT_TRUE(is_emergency_number(d1, str("999")));
  EXPECT_FALSE(is_emergency_number(d1, str("11")));
  EXPECT_FALSE(is_emergency_number(d1, str("")));
  EXPECT_FALSE(is_emergency_number(d2, str("911")));
}

TEST_F(NewCalls, Refusals) {
  // A rule that fits none of the numbers used here, so the trunk call to 777 finds no destination.
  trunks.set(t1, col_dial_extension, str("!^x$!y!"), false, false);
  // An extension whose domain cannot be told.
  int lost = add_extension(d1, "209");
  // The account can still be found as the caller, but it no longer says which domain the call
  // belongs to.
  users.set(lost, col_domain, str(""), false, false);
  users.set(lost, col_alias, str("9999"), false, false);
  // The cases run in this order on the same data, and what prepare changes stays for those after
  // it. The last case therefore takes back the domain limit of the one before.
  struct {
    const char* name;
    new_call_info c;
    int code;
    const char* reason;
    const char* log;
    std::function<void()> prepare;
  } cases[] = {
      {"unknown caller without trunk",
       call("<sip:999@d1.example>", "<sip:202@d1.example>",
            "sip:202@d1.example"),
       404, "Not Found",
       "Received incoming call without trunk information and user has not "
       "been found",
       [] {}},
      {"hunt group calling",
       call("<sip:300@d1.example>", "<sip:202@d1.example>",
            "sip:202@d1.example"),
       404, "Not Found", "Call from account 300: Not an extension", [] {}},
      {"no destination",
       call("<sip:5551234@carrier>", "<sip:777@d1.example>",
            "sip:777@d1.example", std::to_string(t1).c_str()),
       404, "Not Found", "Trunk call: Could not identify user", [] {}},
      {"no call domain",
       call("<sip:209@d1.example>", "<sip:202@d1.example>",
            "sip:202@d1.example"),
       404, "Not Found", "Call Reject: Could identify call domain", [] {}},
      {"domain limit",
       call("<sip:201@d1.example>", "<sip:202@d1.example>",
            "sip:202@d1.example"),
       503, "Service Unavailable",
       "Call Reject: Too many calls (domain d1.example)",
       [this] { domains.set(d1, col_max_calls, str("0"), false, false); }},
      {"extension without a free line",
       call("<sip:201@d1.example>", "<sip:202@d1.example>",
            "sip:202@d1.example"),
       503, "Service Unavailable",
       "Call Reject: Too many calls for extension 201",
       [this] {
         // With the limit of 0 still in place the call would be refused for the domain before the
         // lines of the extension are looked at.
         domains.set(d1, col_max_calls, str(""), false, false);
         set_extension(ext[1], col_lines, "0");
       }},
  };
  for (auto& c : cases) {
    c.prepare();
    forget_log();
    auto sent = run(c.c);
    ASSERT_FALSE(sent.empty()) << c.name;
    const bus_command& last = sent.back();
    // The last command is left out of the loop. Together with the checks below this says that the
    // call is ended once, and that nothing is sent after it.
    for (size_t i = 0; i + 1 < sent.size(); i++)
      EXPECT_NE(sent[i].name, "SetDialogState") << c.name;
    EXPECT_EQ(last.name, "SetDialogState") << c.name;
    EXPECT_EQ(last.child("CallID"), "in@h#7");
    EXPECT_EQ(last.child("StateCode"), std::to_string(c.code)) << c.name;
    EXPECT_EQ(last.child("StateReason"), c.reason) << c.name;
    EXPECT_TRUE(logged(c.log)) << c.name;
    // A refused call must not leave a row, which would otherwise count against the limits of later
    // calls.
    EXPECT_EQ(calls.size(), 0) << c.name;
  }
}

TEST_F(NewCalls, EmergencyCallPassesTheLimits) {
  domains.set(d1, col_e911, str("911"), false, false);
  domains.set(d1, col_max_calls, str("0"), false, false);
  set_extension(ext[1], col_lines, "0");
  auto sent = run(call("<sip:201@d1.example>", "<sip:911@d1.example>",
                       "sip:911@d1.example"));
  // Past both limits to the outside road, whose stand-in alone ends it.
  EXPECT_EQ(stand_ins("extcall::start_card").size(), 1u);
  // Counted over all commands, so that a refusal by the limits followed by the end from outside
  // would be noticed as two.
  int ends = 0;
  for (const auto& m : sent)
    if (m.name == "SetDialogState") {
      ends++;
      EXPECT_EQ(m.child("StateCode"), "404");
    }
  EXPECT_EQ(ends, 1);
}

TEST_F(NewCalls, ExtensionCallRow) {
  set_extension(ext[1], col_codecs, "0 8");
  set_extension(ext[1], col_lang_audio, "de");
  new_call_info c = call("\"Ann\" <sip:201@d1.example>;tag=f1",
                         "<sip:202@d1.example>", "sip:202@d1.example");
  // This id is kept in col_reg, while the row is found by call_id, which goes into col_id.
  c.id = str("reg-call-id");
  c.privacy = true;
  auto sent = run(c);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0].name, "SetCodecs");
  EXPECT_EQ(sent[0].child("Codec"), "0 8");
  // Nothing was set for the lock, so true is what an extension gets by default. The trunk test
  // below turns it off with an explicit false.
  EXPECT_EQ(sent[0].child("CodecLock"), "true");
  int row = calls.first_row();
  EXPECT_EQ(col(row, col_id), "in@h#7");
  EXPECT_EQ(col(row, col_extension), std::to_string(ext[1]));
  EXPECT_EQ(col(row, col_lang), "de");
  EXPECT_EQ(col(row, col_domain), std::to_string(d1));
  EXPECT_EQ(col(row, col_reg), "reg-call-id");
  EXPECT_EQ(col(row, col_clip), "true");
  EXPECT_EQ(col(row, col_source), "udp:127.0.0.1:5062");
  EXPECT_EQ(col(row, col_trunk), "");
  // Both addresses are built anew from the accounts, so neither the name Ann nor the tag that the
  // caller sent is kept in the row.
  EXPECT_EQ(col(row, col_from), t(user_name_addr(ext[1], str())));
  EXPECT_EQ(col(row, col_to), t(user_name_addr(ext[2], str())));
  // Routed: an extension goes to the attendant, which hands over to it;
  // without a phone, to its mailbox.
  EXPECT_EQ(col(row, col_type), "mailbox");
  EXPECT_EQ(col(row, col_ivr_user), std::to_string(ext[2]));
}

TEST_F(NewCalls, TrunkNumberFormats) {
  std::string T1 = std::to_string(t1);
  // A plain account name without a rule: whatever number is called, here 4711, the call goes to
  // 202, and the cases can look at the caller's number alone.
  trunks.set(t1, col_dial_extension, str("202"), false, false);
  trunks.set(t1, col_codecs, str("18"), false, false);
  trunks.set(t1, col_codec_lock, str("false"), false, false);
  // With an empty glob a number of ten digits gets +1 in front, so 2125550100 becomes
  // +12125550100, and noplus leaves it as it is. Five digits, or a letter among the digits, are
  // left alone. Unless tel is false, user=phone is added, but a user parameter that is already
  // there, such as user=ip, is kept.
  struct {
    const char* glob;
    const char* tel;
    const char* from;
    const char* want;
  } cases[] = {
      {"", "", "<sip:2125550100@carrier>",
       "<sip:+12125550100@carrier;user=phone>"},
      {"noplus", "", "<sip:2125550100@carrier>",
       "<sip:2125550100@carrier;user=phone>"},
      {"nanpa", "false", "<sip:4155550100@carrier>",
       "<sip:+14155550100@carrier>"},
      {"", "false", "<sip:12345@carrier>", "<sip:12345@carrier>"},
      {"", "false", "<sip:21255x0100@carrier>", "<sip:21255x0100@carrier>"},
      {"", "", "<sip:2125550100@carrier;user=ip>",
       "<sip:+12125550100@carrier;user=ip>"},
  };
  for (const auto& c : cases) {
    calls.clear();
    trunks.set(t1, col_glob, str(c.glob), false, false);
    trunks.set(t1, col_tel, str(c.tel), false, false);
    auto sent =
        run(call(c.from, "<sip:4711@carrier>", "sip:4711@carrier", T1.c_str()));
    ASSERT_EQ(calls.size(), 1) << c.from;
    int row = calls.first_row();
    EXPECT_EQ(col(row, col_from), c.want) << c.glob << " " << c.from;
    EXPECT_EQ(col(row, col_trunk), T1);
    // The caller is a number from outside and no account, so no extension is noted, unlike in the
    // next test, where the trunk names one.
    EXPECT_EQ(col(row, col_extension), "");
    bool codecs = false;
    for (const auto& m : sent)
      if (m.name == "SetCodecs") {
        codecs = true;
        EXPECT_EQ(m.child("Codec"), "18");
        EXPECT_EQ(m.child("CodecLock"), "false");
      }
    EXPECT_TRUE(codecs);
  }
}

TEST_F(NewCalls, TrunkFromUserBecomesTheCaller) {
  std::string T1 = std::to_string(t1);
  // Calls on this trunk are taken as calls of extension 203, although the From carries an outside
  // number. That number is not the caller any more, and a diversion is recorded for the call.
  trunks.set(t1, col_from_user, str("203"), false, false);
  run(call("<sip:2125550100@carrier>", "<sip:202@d1.example>",
           "sip:202@d1.example", T1.c_str()));
  EXPECT_TRUE(logged("Trunk: Changing the user to 203"));
  ASSERT_EQ(calls.size(), 1);
  int row = calls.first_row();
  EXPECT_EQ(col(row, col_extension), std::to_string(ext[3]));
  EXPECT_FALSE(stand_ins("set_diversion").empty());
  EXPECT_NE(stand_ins("set_diversion")[0].find("unconditional"),
            std::string::npos);
}

TEST_F(NewCalls, DidMapping) {
  std::string T1 = std::to_string(t1);
  // 401 exists in d2 alone, while the trunk belongs to d1. It can be reached just in the case
  // where the trunk is global.
  int far = add_extension(d2, "401");
  users.set(ext[4], col_epid, str("5550100"), false, false);
  struct {
    const char* name;
    // Entries are parted by blanks and tried in turn; a bare name is an account. The called number
    // is brought to global form before a rule sees it: 2125550104 becomes +12125550104, "(0.)"
    // takes 04 and "2\1" makes 204. The wider "(0...)" takes 0104 and makes 20104, which is no
    // account. An entry with too few parts, such as "!x!", ends the search, so the 203 after it is
    // not tried.
    const char* rules;
    const char* global;
    const char* epid;
    // Rules look at the user of the request URI. With flag t they look at the To instead, so the
    // case for it has the number there and 1 in the URI.
    const char* to;
    const char* uri;
    // The scheme matters too: flag s makes the call secure even though its rule did not match and
    // the next entry gave the account. A fourth part, as in the 205 after nobody and x, is the
    // account taken when the result names none.
    const char* want_uri;  // "" for 404
    const char* log;
  } cases[] = {
      {"plain account name", "203", "", "", "<sip:1@x>", "sip:1@x",
       "sip:203@d1.example",
       "Trunk 1 (not global) sends call to account 203 in domain d1.example"},
      {"short entry ends the search", "!x! 203", "", "", "<sip:1@x>", "sip:1@x",
       "", ""},
      {"rule on the request URI", "!^\\+1212555(0...)$!2\\1!", "", "",
       "<sip:1@x>", "sip:2125550104@x", "", ""},
      {"rule on the request URI hits", "!^\\+121255501(0.)$!2\\1!", "", "",
       "<sip:1@x>", "sip:2125550104@x", "sip:204@d1.example", ""},
      {"rule on the To", "!^\\+121255501(0.)$!2\\1!t!", "", "",
       "<sip:2125550105@x>", "sip:1@x", "sip:205@d1.example", ""},
      {"flag s without a match", "!^nomatch$!203!s! 202", "", "", "<sip:1@x>",
       "sip:1@x", "sips:202@d1.example", ""},
      {"empty result passes on", "!^9(.*)$!\\1! 202", "", "", "<sip:1@x>",
       "sip:1@x", "sip:202@d1.example", ""},
      {"fallback account", "!^(.*)$!nobody!x!205", "", "", "<sip:1@x>",
       "sip:1@x", "sip:205@d1.example",
       "User not found for account nobody in domain d1.example"},
      {"EPID", "", "", "true", "<sip:1@x>", "sip:5550100@x",
       "sip:204@d1.example", "Looking for EPID 5550100"},
      {"global number", "", "", "", "<sip:1@x>", "sip:2125550100@x",
       "sip:205@d1.example",
       "Trunk 1 (not global) sends call to +12125550100 in domain d1.example"},
      {"any domain when global", "", "true", "", "<sip:1@x>", "sip:401@x",
       "sip:401@d2.example",
       "Trunk 1 (global) sends call to 401 in domain d1.example"},
      {"nothing found", "", "", "", "<sip:1@x>", "sip:777@x", "",
       "Trunk call: Could not identify user"},
  };
  (void)far;
  // The account with the global number.
  int a = user_alias.new_row(false);
  // An alias of extension 205 in global form. The called 2125550100 has to become +12125550100
  // before it can be found here.
  user_alias.set(a, col_user, str(ext[5], 1), false, false);
  user_alias.set(a, col_domain, str(d1, 1), false, false);
  user_alias.set(a, col_name, str("+12125550100"), true, false);
  // The log lines in the table speak of "Trunk 1", which is this name and not the row number.
  trunks.set(t1, col_name, str("1"), false, false);
  for (const auto& c : cases) {
    calls.clear();
    forget_log();
    trunks.set(t1, col_dial_extension, str(c.rules), false, false);
    trunks.set(t1, col_global, str(c.global), false, false);
    trunks.set(t1, col_use_epid, str(c.epid), false, false);
    auto sent = run(call("<sip:2125559999@carrier>", c.to, c.uri, T1.c_str()));
    if (!*c.want_uri) {
      EXPECT_EQ(calls.size(), 0) << c.name;
      bool refused = false;
      for (const auto& m : sent)
        refused |= m.name == "SetDialogState" && m.child("StateCode") == "404";
      EXPECT_TRUE(refused) << c.name;
    } else {
      ASSERT_EQ(calls.size(), 1) << c.name;
      // rfind with position 0 tests whether the text begins with "sips:". col_secure must then be
      // true, and it must be empty for a plain sip address.
      EXPECT_EQ(col(calls.first_row(), col_secure),
                std::string(c.want_uri).rfind("sips:", 0) == 0 ? "true" : "")
          << c.name;
      // The attendant handed the call to that account (which has no phone,
      // so to its mailbox).
      int row = calls.first_row();
      EXPECT_EQ(col(row, col_type), "mailbox") << c.name;
      int account = find_account(d1, uri(str(c.want_uri)).user(), true);
      EXPECT_EQ(col(row, col_ivr_user), std::to_string(account)) << c.name;
    }
    if (*c.log) EXPECT_TRUE(logged(c.log)) << c.name << ": " << c.log;
  }
}

TEST_F(NewCalls, HotDesking) {
  int desk = ext[5];
  // With 201 in this column of extension 205, a call from 201 to an ordinary number is noted as a
  // call of 205. A call to the emergency number, or to *88, the domain's code for this setting,
  // stays with 201.
  set_extension(desk, col_cfr, "201");
  domains.set(d1, col_e911, str("112"), false, false);
  domains.set(d1, col_code_cfr, str("*88"), false, false);
  struct {
    const char* to;
    int caller;
  } cases[] = {
      {"<sip:202@d1.example>", desk},
      {"<sip:112@d1.example>", ext[1]},
      {"<sip:*88@d1.example>", ext[1]},
  };
  for (const auto& c : cases) {
    calls.clear();
    str uri = name_addr(str(c.to)).get_uri().to_string();
    // Both stamps are emptied first, because for a call whose row is already gone the stamp is the
    // one sign of whose call it was.
    for (int e : {desk, ext[1]}) set_extension(e, col_avail, "");
    run(call("<sip:201@d1.example>", c.to, t(uri).c_str()));
    if (calls.size() == 0) {
      // The outside road's stand-in ended it at once: the ended row's
      // extension got its avail stamp.
      EXPECT_NE(t(get_extension_setting(c.caller, col_avail)), "") << c.to;
      EXPECT_EQ(
          t(get_extension_setting(c.caller == desk ? ext[1] : desk, col_avail)),
          "")
          << c.to;
      continue;
    }
    ASSERT_EQ(calls.size(), 1) << c.to;
    EXPECT_EQ(col(calls.first_row(), col_extension), std::to_string(c.caller))
        << c.to;
  }
}

TEST_F(NewCalls, CalledUserConflictsWithEmergencyNumber) {
  // An extension with the same name as the emergency number, so that the two meanings of 112
  // compete for the call.
  int named = add_extension(d1, "112");
  (void)named;
  domains.set(d1, col_e911, str("112"), false, false);
  run(call("<sip:201@d1.example>", "<sip:112@d1.example>",
           "sip:112@d1.example"));
  EXPECT_TRUE(logged("Calling user 112 conflicts with emergency number"));
  // The emergency number wins: the outside road, not extension 112.
  EXPECT_EQ(stand_ins("extcall::start_card"),
            std::vector<std::string>{
                "extcall::start_card: in@h#7 sip:112@d1.example"});
}

TEST_F(NewCalls, SeizedLinesGiveTheirTrunkAndAreReleased) {
  // Two lines held by 201 without a call, and a third one with call 42 on it. The new call takes
  // its trunk from a free line, here that of the second, and lets go of both.
  int l1 = colines.new_row(false);
  colines.set(l1, col_user, str(ext[1], 1), false, false);
  colines.set(l1, col_trunk, str("5"), false, false);
  colines.set(l1, col_ts, str("00"), false, false);
  int l2 = colines.new_row(false);
  colines.set(l2, col_user, str(ext[1], 1), false, false);
  colines.set(l2, col_trunk, str("6"), false, false);
  int busy = colines.new_row(false);
  colines.set(busy, col_user, str(ext[1], 1), false, false);
  colines.set(busy, col_call, str("42"), false, false);
  colines.set(busy, col_trunk, str("7"), false, false);
  run(call("<sip:201@d1.example>", "<sip:202@d1.example>",
           "sip:202@d1.example"));
  int row = calls.first_row();
  EXPECT_EQ(col(row, col_tp), "6");
  EXPECT_EQ(t(colines.get(l1, col_user)), "");
  EXPECT_EQ(t(colines.get(l1, col_ts)), "");
  EXPECT_EQ(t(colines.get(l2, col_user)), "");
  // A line with a call on it is in use and stays with its extension, though the other two were
  // released for the same user.
  EXPECT_EQ(t(colines.get(busy, col_user)), std::to_string(ext[1]));
}

TEST_F(NewCalls, ReplacesTakeover) {
  struct {
    const char* type;
    const char* state;
    const char* want;  // stand-in expected, "" for a refusal
  } cases[] = {
      {"attendant", "alerting", "replace_call"},
      {"attendant", "onhold", "replace_call"},
      {"attendant", "holding", "replace_call"},
      {"attendant", "park", "pickup_call"},
      {"attendant", "connected", ""},
      {"acd", "connected", ""},
  };
  for (const auto& c : cases) {
    calls.clear();
    forget_log();
    int target = leg("old@h#1", "", ext[2], d1);
    calls.set(target, col_type, str(c.type), false, false);
    calls.set(target, col_state, str(c.state), false, false);
    // A second leg that refers to the first, as when one call is tied to another. Which of the two
    // has to give way depends on the state of the first.
    int other = leg("fork@h#2", "old@h#1", ext[3], d1);
    new_call_info nc = call("<sip:201@d1.example>", "<sip:202@d1.example>",
                            "sip:202@d1.example");
    // The call id is written without the "#1" that the row has, so the leg must be found by the
    // part before it.
    nc.replaces = str("old@h;to-tag=a;from-tag=b");
    auto sent = run(nc);
    if (!*c.want) {
      bool refused = false;
      for (const auto& m : sent)
        refused |= m.name == "SetDialogState" &&
                   m.child("StateCode") == "404" &&
                   m.child("StateReason") == "Not Available";
      EXPECT_TRUE(refused) << c.type << " " << c.state;
      // A refused takeover leaves no row for the new leg.
      EXPECT_EQ(call_find(str("in@h#7")), 0);
      continue;
    }
    // The new leg is joined; a replaced leg is ended with 487.
    bool joined = false, ended = false;
    // A leg that is holding is itself replaced by the new one. In the states alerting and onhold
    // it stays, and the leg that refers to it is ended.
    int replaced = std::string(c.state) == "holding" ? target : other;
    std::string replaced_key =
        std::string(c.state) == "holding" ? "old@h#1" : "fork@h#2";
    for (const auto& m : sent) {
      if (m.name == "ConnectCalls")
        for (const auto& ch : m.children) joined |= ch.second == "in@h#7";
      // The children are searched by value, because the new leg may be either side of the
      // connection.
      ended |= m.name == "SetDialogState" &&
               m.child("CallID") == replaced_key &&
               m.child("StateCode") == "487";
    }
    EXPECT_TRUE(joined) << c.type << " " << c.state;
    EXPECT_TRUE(call_find(str("in@h#7")) != 0) << c.type << " " << c.state;
    // For the parked call the test asks just for the join; an ended leg is expected for the other
    // three states.
    if (std::string(c.want) == "replace_call") {
      EXPECT_TRUE(ended) << c.type << " " << c.state;
      EXPECT_FALSE(calls.row_exists(replaced)) << c.type << " " << c.state;
    }
  }
}

}  // namespace

namespace {

TEST_F(NewCalls, AddressBookNameAndMatterCode) {
  std::string T1 = std::to_string(t1);
  trunks.set(t1, col_dial_extension, str("202"), false, false);
  int entry = adrbook.new_row(false);
  adrbook.set(entry, col_domain, str(d1, 1), false, false);
  // The number is stored in global form, so the caller's 2125550199 has to be turned into
  // +12125550199 before the book can name it.
  adrbook.set(entry, col_number, str("+12125550199"), false, false);
  adrbook.set(entry, col_name, str("Zed"), false, false);
  adrbook.set(entry, col_cmc, str("C42"), false, false);
  // A trunk caller towards an extension: the called domain's book names it.
  run(call("<sip:2125550199@carrier>", "<sip:202@d1.example>",
           "sip:202@d1.example", T1.c_str()));
  ASSERT_EQ(calls.size(), 1);
  int row = calls.first_row();
  // The name comes from the entry, and the host is now the called domain instead of that of the
  // carrier. The matter code of the same entry goes into col_cmc.
  EXPECT_EQ(col(row, col_from), "Zed <sip:+12125550199@d1.example;user=phone>");
  EXPECT_EQ(col(row, col_cmc), "C42");
  // An extension calling out: the request URI's user in global form.
  calls.clear();
  auto sent = run(call("<sip:201@d1.example>", "<sip:2125550199@d1.example>",
                       "sip:2125550199@d1.example"));
  // The outside road's stand-in ends the call at once, its row with it.
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().child("StateCode"), "404");
  EXPECT_EQ(calls.size(), 0);
  // The number has got its +1 on the way out as well, though the caller dialled ten digits.
  EXPECT_EQ(stand_ins("extcall::start_card"),
            std::vector<std::string>{
                "extcall::start_card: in@h#7 sip:+12125550199@d1.example"});
}

}  // namespace

namespace {

// The two core questions of a new call fed to the application's handlers:
// the commands that go back, in order.
TEST_F(NewCalls, ThroughTheBus) {
  // Until the handlers are registered, a message injected into the bus would find nobody to answer
  // it. The other tests call the functions directly and do without this.
  set_incoming_call_handlers();
  // These codecs belong to the called extension, not to the caller 201. The SetCodecs below
  // therefore has no Codec child: the settings of the caller are what counts.
  set_extension(ext[2], col_codecs, "0 8");
  auto policy = bus.inject("GetDialogPolicy",
                           {{"Call-ID", "in@h#7"},
                            {"From", "\"Ann\" <sip:201@d1.example>;tag=1"},
                            {"To", "<sip:202@d1.example>"},
                            {"Transport", "udp:127.0.0.1:5062"},
                            {"Trunk", ""}});
  std::vector<std::string> want = {
      "SetDialogPolicy CallID=in@h#7 Found=true Trusted=10.0.0.0/8 "
      "Realm=d1.example Username=201 Password=pw1 ChallengeRefresh= "
      "Trunk=false"};
  // Writes a command as one line with all its children in the order sent, so the comparison
  // notices a missing, added or moved child as well as a wrong value.
  auto text = [](const std::vector<bus_command>& sent) {
    std::vector<std::string> out;
    for (const auto& m : sent) {
      std::string line = m.name;
      for (const auto& c : m.children) line += " " + c.first + "=" + c.second;
      out.push_back(line);
    }
    return out;
  };
  EXPECT_EQ(text(policy), want);
  auto state = bus.inject("GetDialogState",
                          {{"Call-ID", "in@h#7"},
                           {"From", "\"Ann\" <sip:201@d1.example>;tag=1"},
                           {"To", "<sip:202@d1.example>"},
                           {"URI", "sip:202@d1.example"},
                           {"Transport", "udp:127.0.0.1:5062"},
                           {"Codec", "0"}});
  std::vector<std::string> got = text(state);
  // At least three, since the attendant goes on to send commands of its own. Only the first three
  // are compared, and their order counts.
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got[0], "SetCodecs CallID=in@h#7 CodecLock=true");
  EXPECT_EQ(got[1],
            "SetMohFile CallID=in@h#7 MOHFile= MOHDestination=0 MOHDelta=-4");
  // The attendant takes the call from here.
  EXPECT_EQ(got[2], "ClearDialogTimeout CallID=in@h#7");
  // A refusal instead when the domain is full.
  calls.clear();
  // The call before is cleared, but a maximum of 0 admits no call in any case.
  domains.set(d1, col_max_calls, str("0"), false, false);
  state = bus.inject("GetDialogState", {{"Call-ID", "in@h#8"},
                                        {"From", "<sip:201@d1.example>;tag=2"},
                                        {"To", "<sip:202@d1.example>"},
                                        {"URI", "sip:202@d1.example"},
                                        {"Transport", "udp:127.0.0.1:5062"}});
  // The whole list is compared, so the refusal must be the one command sent, with no codecs or
  // music file set before it.
  EXPECT_EQ(text(state),
            std::vector<std::string>{
                "SetDialogState CallID=in@h#8 PlayFile= PlayLoop=false "
                "PlayAlert=false ConfDest= AnalyseDTMF=false StateCode=503 "
                "StateReason=Service Unavailable"});
}

}  // namespace
