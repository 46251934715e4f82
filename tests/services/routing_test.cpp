// Routing a call: the loop limit, music off, the special codes with the
// To they settle on, emergency numbers, the redial memory, park orbits, the
// service by account type, and the orbit, pickup and connect codes.
#include "callcontrol/routing.h"

#include <regex>

#include "../callcontrol/leg_fixture.h"
#include "callcontrol/calls.h"
#include "callcontrol/extension_settings.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "features/entries.h"
#include "services/entries.h"

namespace {

struct Routing : leg_fixture {
  int caller = 0;
  int row = 0;
  void SetUp() override {
    leg_fixture::SetUp();
    fill_service_entries();
    fill_feature_entries();
    stand_in::keep_mailbox_calls();
    stand_in::keep_service_calls();
    caller = ext[1];
    row = leg("r@h#1", "", caller, d1);
    calls.set(row, col_from, str("\"Ann\" <sip:201@d1.example>"), false, false);
    // 202 has two phones; the other extensions have none, so a call to
    // them ends in their mailbox.
    for (int r : {1, 2})
      registrations.set(r, col_tuser, str(ext[2], 1), false, false);
  }
  // The caller's leg, made again when an earlier route ended it.
  void fresh_row() {
    // A row that survived is left as it is, with its loop count, type and To; a test that needs
    // those blank must clear them after this call.
    if (calls.row_exists(row)) return;
    row = leg("r@h#1", "", caller, d1);
    calls.set(row, col_from, str("\"Ann\" <sip:201@d1.example>"), false, false);
  }
  // Whether the commands end the leg with 404 "Not Found" and its row went:
  // the outside number's answer until the outbound road exists.
  bool ended_not_found(const std::vector<bus_command>& sent) {
    // Looks at the last command alone, so music or caller-ID commands may come before it. An empty
    // list gives a null pointer, which the first test in the chain stops on.
    const bus_command* last = sent.empty() ? nullptr : &sent.back();
    return last && last->name == "SetDialogState" &&
           last->child("CallID") == "r@h#1" &&
           last->child("StateCode") == "404" &&
           last->child("StateReason") == "Not Found" && !calls.row_exists(row);
  }
  std::vector<bus_command> route(const char* dialled, int who = -1) {
    fresh_row();
    forget_log();
    std::string uri = std::string("sip:") + dialled + "@d1.example";
    std::string to = "<" + uri + ">";
    route_call(who < 0 ? caller : who, row, str(uri.c_str()), str(to.c_str()));
    return bus.drain();
  }
  // Gives the first record that shows a service taking the call, or an empty string if there is
  // none. "::start" may stand anywhere in a record, which also catches extcall::start_card; the
  // other three names must begin it.
  std::string started() {
    for (const std::string& s : stand_ins())
      if (s.find("::start") != std::string::npos ||
          s.rfind("attendant::transfer_to_account", 0) == 0 ||
          s.rfind("pickup_call", 0) == 0 || s.rfind("reject", 0) == 0)
        return s;
    return "";
  }
  // The result points into the caller's vector, so that vector must stay alive and unchanged while
  // the pointer is used. Null means no command has that name.
  const bus_command* find(const std::vector<bus_command>& sent,
                          const char* name) {
    static bus_command none;
    for (const auto& m : sent)
      if (m.name == name) return &m;
    return nullptr;
  }
};

TEST_F(Routing, LoopLimit) {
  set_setting(setting_max_loop, str("10"), false);
  // The limit refuses a pass that finds the count already above it. Ten is not above ten, so the
  // next call goes through and leaves 11; the call after that finds 11 and is refused.
  calls.set(row, col_loop, str("10"), false, false);  // ten passes so far
  auto sent = route("202");
  EXPECT_EQ(col(row, col_loop), "11");
  EXPECT_EQ(col(row, col_type), "attendant");
  sent = route("202");
  // Exactly one command: the loop check comes before the music is stopped, so a refused call does
  // not even send SetMohFile.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "SetDialogState");
  EXPECT_EQ(sent[0].child("StateCode"), "482");
  EXPECT_EQ(sent[0].child("StateReason"), "Loop Detected");
  EXPECT_TRUE(logged("Too many redirection loops"));
  EXPECT_FALSE(calls.row_exists(row));
}

// A chain of unconditional forwards 202 -> 203 -> 204 -> 205 -> 202: each
// redirect of the attendant counts once, in routing, so with max_loop 3
// the fourth redirect is refused (loop 1 for the call, then 2, 3, 4).
TEST_F(Routing, ForwardChainCountsOncePerRedirect) {
  set_setting(setting_max_loop, str("3"), false);
  set_extension(ext[2], col_cfa, "203");
  set_extension(ext[3], col_cfa, "204");
  set_extension(ext[4], col_cfa, "205");
  // Closes the ring. Without a loop limit the call would be forwarded round these four extensions
  // for ever.
  set_extension(ext[5], col_cfa, "202");
  // One call runs the whole chain, since each forward is routed again inside it.
  auto sent = route("202");
  for (const char* next : {"203", "204", "205"})
    EXPECT_TRUE(logged(std::string("Attendant: Redirect to ") + next)) << next;
  // The refusal happens at the innermost pass; the passes around it must not report it again as
  // they return.
  EXPECT_EQ(count_log("Too many redirection loops"), 1);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().child("StateCode"), "482");
  EXPECT_EQ(sent.back().child("StateReason"), "Loop Detected");
  EXPECT_FALSE(calls.row_exists(row));
}

TEST_F(Routing, MusicStopsFirst) {
  auto sent = route("202");
  ASSERT_FALSE(sent.empty());
  // The position matters, not just the presence: the music must be off before any command that
  // moves the call on.
  EXPECT_EQ(sent[0].name, "SetMohFile");
  EXPECT_EQ(sent[0].child("CallID"), "r@h#1");
  EXPECT_EQ(sent[0].child("MOHFile"), "");
  EXPECT_EQ(sent[0].child("MOHDestination"), "0");
  EXPECT_EQ(sent[0].child("MOHDelta"), "-4");
}

TEST_F(Routing, SpecialCodes) {
  domains.set(d1, col_code_return, str("*69"), false, false);
  domains.set(d1, col_code_redial, str("*66"), false, false);
  domains.set(d1, col_code_intercom, str("*90"), false, false);
  domains.set(d1, col_code_callcell, str("*91"), false, false);
  // Return and redial hold different numbers, so a mix-up of the two codes would show in the To.
  set_extension(caller, col_call_return, "<sip:205@d1.example>");
  set_extension(caller, col_call_redial, "<sip:204@d1.example>");
  set_extension(ext[3], col_cell, "+12125550123");
  // The name sits in the extensions table, whose row is found through the account's col_id. It
  // becomes the display name in the To expected for *91203.
  extensions.set(users.get(ext[3], col_id).to_int(), col_first_name, str("Cy"),
                 false, false);
  int own = adrbook.new_row(false);
  adrbook.set(own, col_domain, str(d1, 1), false, false);
  adrbook.set(own, col_speed, str("*11"), false, false);
  // This entry belongs to the caller, while the next one has the same code *11 and no user. The
  // caller's own must win, so *11 gives 5551111 and not 5552222.
  adrbook.set(own, col_user, str(caller, 1), false, false);
  adrbook.set(own, col_number, str("5551111"), false, false);
  int shared = adrbook.new_row(false);
  adrbook.set(shared, col_domain, str(d1, 1), false, false);
  adrbook.set(shared, col_speed, str("*11"), false, false);
  adrbook.set(shared, col_number, str("5552222"), false, false);
  int shared2 = adrbook.new_row(false);
  adrbook.set(shared2, col_domain, str(d1, 1), false, false);
  adrbook.set(shared2, col_speed, str("*12"), false, false);
  adrbook.set(shared2, col_number, str("5553333"), false, false);
  // A speed-dial entry without a number: *13 matches it but has nothing to dial, so the call goes
  // on to the star codes.
  int empty = adrbook.new_row(false);
  adrbook.set(empty, col_domain, str(d1, 1), false, false);
  adrbook.set(empty, col_speed, str("*13"), false, false);
  std::string from = "\"Ann\" <sip:201@d1.example>";
  // An empty to means the code was not turned into another number: no SetDialogCID is sent and the
  // row keeps its old To. The service text is only a prefix of the record, so trailing arguments
  // are not compared.
  struct {
    const char* dialled;
    const char* to;  // the row's to afterwards and the From of SetDialogCID
    const char* service;  // first stand-in that took the call
    const char* log = "";
  } cases[] = {
      {"*69", "<sip:205@d1.example>", "mailbox::start: r@h#1 "},
      {"*66", "<sip:204@d1.example>", "mailbox::start: r@h#1 "},
      {"*91203", "Cy <sip:+12125550123@d1.example>",
       "extcall::start_card: r@h#1 sip:+12125550123@d1.example",
       "Calling cellphone of extension 203"},
      {"*91202", "", "starcode_call::start: r@h#1 *91202 0",
       "Calling cellphone of 202 is not possible because there is no cell "
       "phone number for this extension set"},
      {"*11", "5551111 <sip:5551111@d1.example>",
       "extcall::start_card: r@h#1 sip:5551111@d1.example"},
      {"*12", "5553333 <sip:5553333@d1.example>",
       "extcall::start_card: r@h#1 sip:5553333@d1.example"},
      {"*13", "", "starcode_call::start: r@h#1 *13 0"},
      {"*90", "", "starcode_call::start: r@h#1 *90 0"},
      {"*90999", "", "starcode_call::start: r@h#1 *90999 0"},
  };
  for (const auto& c : cases) {
    fresh_row();
    // A recognisable old To lets the cases that settle on no number prove that the column was left
    // alone.
    calls.set(row, col_to, str("<sip:old@d1.example>"), false, false);
    // The mailbox and star code cases can leave the row in place, and the count would otherwise
    // add up over the table.
    calls.set(row, col_loop, str(), false, false);
    auto sent = route(c.dialled);
    const bus_command* cid = find(sent, "SetDialogCID");
    if (*c.to) {
      ASSERT_NE(cid, nullptr) << c.dialled;
      EXPECT_EQ(cid->child("From"), c.to) << c.dialled;
      // The command's From carries the number reached and its To carries the caller, the reverse
      // of what the column names suggest.
      EXPECT_EQ(cid->child("To"), from);
      EXPECT_EQ(cid->child("Only"), "false");
      // A call to an outside number has already lost its row here, so for those cases the command
      // is the only evidence.
      if (calls.row_exists(row)) EXPECT_EQ(col(row, col_to), c.to) << c.dialled;
    } else {
      EXPECT_EQ(cid, nullptr) << c.dialled;
      EXPECT_EQ(col(row, col_to), "<sip:old@d1.example>") << c.dialled;
    }
    // rfind with position 0 yields 0 only if the record begins with the expected text, and npos
    // otherwise, also when no service started.
    EXPECT_EQ(started().rfind(c.service, 0), 0u)
        << c.dialled << ": " << started();
    if (started().rfind("extcall::start_card", 0) == 0)
      EXPECT_TRUE(ended_not_found(sent)) << c.dialled;
    if (*c.log) EXPECT_TRUE(logged(c.log)) << c.log;
    // A special code is not remembered for redial.
    EXPECT_EQ(t(get_extension_setting(caller, col_call_redial)),
              "<sip:204@d1.example>");
  }
}

// A caller from a trunk has no account: the domain's special codes are
// only numbers to it, so none reaches a star code, a speed-dial number or
// an extension's cell phone; each ends as an outside number does.
TEST_F(Routing, TrunkCallersHaveNoSpecialCodes) {
  domains.set(d1, col_code_return, str("*69"), false, false);
  domains.set(d1, col_code_callcell, str("*91"), false, false);
  set_extension(ext[3], col_cell, "+12125550123");
  int shared = adrbook.new_row(false);
  adrbook.set(shared, col_domain, str(d1, 1), false, false);
  adrbook.set(shared, col_speed, str("*12"), false, false);
  adrbook.set(shared, col_number, str("5553333"), false, false);
  // *72 and the bare star are not set as codes of the domain here; they show that other star
  // numbers also go out as dialled.
  for (const char* dialled : {"*69", "*91203", "*12", "*72", "*"}) {
    fresh_row();
    // Taking away the extension and setting a trunk makes the leg a trunk's; the zero account
    // passed to route matches that.
    calls.set(row, col_extension, str(), false, false);
    calls.set(row, col_trunk, str(t1, 1), false, false);
    auto sent = route(dialled, 0);
    EXPECT_EQ(find(sent, "SetDialogCID"), nullptr) << dialled;
    EXPECT_EQ(started(), std::string("extcall::start_card: r@h#1 sip:") +
                             dialled + "@d1.example")
        << dialled;
    EXPECT_TRUE(ended_not_found(sent)) << dialled;
  }
}

TEST_F(Routing, Intercom) {
  domains.set(d1, col_code_intercom, str("*90"), false, false);
  auto sent = route("*90203");
  // An ordinary call to 203, which has no phone: its mailbox.
  EXPECT_EQ(col(row, col_type), "mailbox");
  // The mailbox is that of 203, the extension after the code, not the caller's.
  EXPECT_EQ(col(row, col_ivr_user), std::to_string(ext[3]));
  // An empty picom list admits nobody.
  EXPECT_TRUE(logged("No permission for intercom to <sip:*90203@d1.example>"));
  // The refused intercom does not end the call or hand it to the star codes; it goes on as a plain
  // call to the extension.
  EXPECT_EQ(started(), "mailbox::start: r@h#1 0");
}

TEST_F(Routing, EmergencyNumbers) {
  domains.set(d1, col_e911, str("911 112"), false, false);
  struct {
    const char* edest;
    const char* dialled;
    const char* destination;  // "" when routed as dialled
  } cases[] = {
      {"9001 9002", "112", "9002"},
      {"9001 9002", "911", "9001"},
      {"9001", "112", "9001"},
      {"", "112", ""},
  };
  for (const auto& c : cases) {
    set_extension(caller, col_edest, c.edest);
    fresh_row();
    calls.set(row, col_to, str("<sip:old@d1.example>"), false, false);
    calls.set(row, col_priority, str(), false, false);
    calls.set(row, col_loop, str(), false, false);
    auto sent = route(c.dialled);
    // An outside number: the call ends at once, the row with it.
    EXPECT_TRUE(ended_not_found(sent)) << c.dialled;
    // The mail names the number dialled, not the destination it was changed to, and it is sent
    // even when no destination is set.
    EXPECT_TRUE(logged(std::string("Stand-in send_system_email: ") +
                       std::to_string(setting_email_emergency_call) +
                       " 201 is calling " + c.dialled + "!"))
        << c.dialled;
    const bus_command* cid = find(sent, "SetDialogCID");
    std::string expect_start = "extcall::start_card: r@h#1 sip:";
    if (*c.destination) {
      ASSERT_NE(cid, nullptr);
      // With no name to show, the destination number serves as its own display name.
      EXPECT_EQ(cid->child("From"), std::string(c.destination) + " <sip:" +
                                        c.destination + "@d1.example>");
      EXPECT_TRUE(logged(std::string("Calling emergency number ") +
                         c.destination + " from extension 201"));
      expect_start += std::string(c.destination) + "@d1.example";
    } else {
      EXPECT_EQ(cid, nullptr);
      expect_start += std::string(c.dialled) + "@d1.example";
    }
    EXPECT_EQ(started(), expect_start);
  }
}

TEST_F(Routing, EmergencyMailHasTheDomainTime) {
  domains.set(d1, col_e911, str("112"), false, false);
  route("112");
  bool found = false;
  // The log is shared, so it is read under its mutex. Only EXPECT checks are used until the
  // unlock, because a failing ASSERT would return with the mutex still held.
  log_mutex.lock();
  for (const log_entry& e : log_entries)
    if (t(e.text).rfind("Stand-in send_system_email:", 0) == 0) {
      found = true;
      std::string body = t(e.extra);
      EXPECT_EQ(body.rfind("Account 201@d1.example is calling the emergency "
                           "number 112 at ",
                           0),
                0u)
          << body;
      // Checks the form of the time and, through the closing anchor, that nothing follows it. The
      // value itself depends on when the test runs.
      EXPECT_TRUE(std::regex_search(
          body, std::regex("at 20[0-9]{2}/[01][0-9]/[0-3][0-9] "
                           "[0-2][0-9]:[0-5][0-9]:[0-5][0-9]$")))
          << body;
    }
  log_mutex.unlock();
  // Without this the test would pass when no mail was logged, since the checks in the loop would
  // never run.
  EXPECT_TRUE(found);
}

TEST_F(Routing, RedialMemoryAndServices) {
  int h = hunts.new_row(false);
  int hunt = add_account(d1, t_hunts, "300", h);
  int conf = add_account(d1, t_conferences, "310", conferences.new_row(false));
  // An account type that no service answers to, used after the table.
  int other = add_account(d1, str("something"), "320", 1);
  // An ivr_user of 0 stands for an empty column, and an empty start for a call that no service
  // took.
  struct {
    const char* dialled;
    const char* type;
    int ivr_user;
    const char* start;
    const char* ivr_state = "";
  } cases[] = {
      // 202 rings; the attendant's own call answers with its welcome.
      {"202", "attendant", 0, "", "noise"},
      {"100", "attendant", attendant_account, "", "welcome"},
      {"800", "extcall", card_account, "extcall::start_card: r@h#1 "},
      {"300", "hunt", hunt, "hunt_group::start: r@h#1"},
      {"310", "conference", conf, "conference::start: r@h#1"},
      {"150", "srvflag", flag_account, "service_flag_call::start: r@h#1"},
      {"5551234", "extcall", ext[1],
       "extcall::start_card: r@h#1 sip:5551234@d1.example"},
  };
  for (const auto& c : cases) {
    fresh_row();
    calls.set(row, col_loop, str(), false, false);
    calls.set(row, col_type, str(), false, false);
    auto sent = route(c.dialled);
    if (c.type == std::string("extcall")) {
      // A calling card answers with its dialogue; an outside number without
      // a dial plan ends at once as not found.
      if (c.ivr_user == card_account) {
        EXPECT_EQ(col(row, col_state), "connected");
        EXPECT_EQ(col(row, col_ivr_state), "enter_extension");
      } else {
        EXPECT_TRUE(ended_not_found(sent)) << c.dialled;
      }
    } else {
      EXPECT_EQ(col(row, col_type), c.type) << c.dialled;
      EXPECT_EQ(col(row, col_ivr_user),
                c.ivr_user ? std::to_string(c.ivr_user) : "")
          << c.dialled;
    }
    // An empty prefix would match any record, so the cases without a service need an exact
    // comparison with the empty string.
    if (*c.start) {
      EXPECT_EQ(started().rfind(c.start, 0), 0u)
          << c.dialled << ": " << started();
    } else {
      EXPECT_EQ(started(), "") << c.dialled;
    }
    if (*c.ivr_state) {
      EXPECT_EQ(col(row, col_ivr_state), c.ivr_state);
    }
    // The number is remembered as dialled, even for the outside call that ended with 404.
    EXPECT_EQ(t(get_extension_setting(caller, col_call_redial)),
              std::string("<sip:") + c.dialled + "@d1.example>");
    // The card's leg is now connected and in a dialogue; deleting it makes the next case start
    // from a new leg.
    if (c.ivr_user == card_account) calls.delete_row(row);
  }
  route("320");
  // With no service for the account's type, the leg is ended instead of being left waiting.
  EXPECT_FALSE(calls.row_exists(row));
  (void)other;
}

TEST_F(Routing, ParkOrbitWithoutParkedCallRingsTheExtension) {
  set_extension(ext[3], col_mb_enable, "orbit");
  int phone = registrations.new_row(false);
  // 203 has no phone in the fixture, so it needs a registration with a contact before anything can
  // ring.
  registrations.set(phone, col_tuser, str(ext[3], 1), false, false);
  registrations.set(phone, col_contact, str("<sip:203@127.0.0.1:5080>"), false,
                    false);
  route("203");  // nothing parked on 203: its phones ring
  auto legs = bus.named("StartDialog");
  // One registered phone gives exactly one new leg.
  ASSERT_EQ(legs.size(), 1u);
  EXPECT_EQ(legs[0].child("Username"), "203");
  EXPECT_EQ(col(row, col_type), "attendant");
}

TEST_F(Routing, OrbitCodes) {
  domains.set(d1, col_code_retrieve, str("*7"), false, false);
  domains.set(d1, col_code_pickup, str("*8"), false, false);
  domains.set(d1, col_code_connect, str("*5"), false, false);
  set_extension(caller, col_orbits, "*");
  // Called directly, without the steps of route, so the same row serves all the codes and the log
  // and bus must be cleared by hand between them.
  route_orbit_code(row, caller, d1, str("*7"));
  EXPECT_EQ(col(row, col_type), "starcode");
  EXPECT_EQ(stand_ins("starcode_call::start").back(),
            "starcode_call::start: r@h#1 *7 0");
  forget_log();
  // Nothing rings: both pickups find nothing and the star codes go on.
  route_orbit_code(row, caller, d1, str("*8"));
  EXPECT_EQ(count_log("Undirected call pickup failed"), 1);
  EXPECT_EQ(stand_ins("starcode_call::start").back(),
            "starcode_call::start: r@h#1 *8 0");
  forget_log();
  // The code followed by an extension asks for a pickup at 203 alone; with nothing ringing there
  // it ends at the star codes as well.
  route_orbit_code(row, caller, d1, str("*8203"));
  EXPECT_EQ(stand_ins("starcode_call::start").back(),
            "starcode_call::start: r@h#1 *8203 0");

  // Connect: a primary's legs end; a secondary's primary ends.
  auto ended = [](const std::vector<bus_command>& sent, const char* key) {
    for (const auto& m : sent)
      if (m.name == "SetDialogState" && m.child("CallID") == key &&
          m.child("StateCode") == "487")
        return true;
    return false;
  };
  // Accepts the caller's leg under any child name, so the test does not depend on which side of
  // the join it is put.
  auto joined = [](const std::vector<bus_command>& sent) {
    for (const auto& m : sent)
      if (m.name == "ConnectCalls")
        for (const auto& ch : m.children)
          if (ch.second == "r@h#1") return true;
    return false;
  };
  // The second argument names the primary leg: s belongs to p, while far stands alone in another
  // domain.
  int p = leg("p@h#1", "", ext[2], d1);
  int s = leg("s@h#2", "p@h#1", ext[3], d1);
  int far = leg("far@h#3", "", ext[4], d2);
  // Discards commands queued so far, so that the next drain holds only what the connect code sent.
  bus.drain();
  // The digits after *5 are a row number in the calls table, not an extension: row 7 would be
  // dialled as *57.
  route_orbit_code(row, caller, d1, str(("*5" + std::to_string(p)).c_str()));
  auto sent = bus.drain();
  EXPECT_TRUE(ended(sent, "s@h#2"));
  EXPECT_FALSE(calls.row_exists(s));
  EXPECT_TRUE(joined(sent));
  // The first pair has been used up, so the case of a secondary needs a new one.
  int p2 = leg("p2@h#4", "", ext[2], d1);
  int s2 = leg("s2@h#5", "p2@h#4", ext[3], d1);
  bus.drain();
  route_orbit_code(row, caller, d1, str(("*5" + std::to_string(s2)).c_str()));
  sent = bus.drain();
  EXPECT_TRUE(ended(sent, "p2@h#4"));
  EXPECT_FALSE(calls.row_exists(p2));
  EXPECT_TRUE(joined(sent));
  forget_log();
  // The leg exists but belongs to d2, while the code is routed for d1. It must not be joined, and
  // the digits go to the star codes instead.
  route_orbit_code(row, caller, d1, str(("*5" + std::to_string(far)).c_str()));
  EXPECT_FALSE(joined(bus.drain()));
  EXPECT_FALSE(stand_ins("starcode_call::start").empty());
}

}  // namespace
