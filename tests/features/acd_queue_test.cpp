// The queue call at the bus: start, welcome, announcements, timers, keys,
// night service, black list, redirection, the answer and the hang-up.
#include <gtest/gtest.h>

#include <ctime>
#include <set>

#include "acd_fixture.h"
#include "callcontrol/call_events.h"

namespace {

using queue_call = acd_fixture;

// The group has no welcome file, so a single start() runs through the whole way: answer, music,
// timers, choice of an agent and ringing. The assertions follow the commands in that order.
TEST_F(queue_call, start_without_welcome_rings_the_first_agent) {
  config(col_timeout, "20");
  fresh_log();
  auto sent = start("c1");
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0].name, "ClearDialogTimeout");
  // The empty prompt with 200 "Ok" comes before the queue's music.
  int played = -1, music = -1;
  // Only the first command of each kind is kept, as later ones of the same name follow when the
  // agent rings. -1 stands for not found, which the assertions below rule out before the values
  // are used as indexes.
  for (int i = 0; i < int(sent.size()); ++i) {
    if (played < 0 && sent[i].name == "SetDialogState") played = i;
    if (music < 0 && sent[i].name == "SetMohFile") music = i;
  }
  ASSERT_GE(played, 0);
  EXPECT_EQ(sent[played].child("PlayFile"), "");
  EXPECT_EQ(sent[played].child("StateCode"), "200");
  EXPECT_EQ(sent[played].child("StateReason"), "Ok");
  ASSERT_GT(music, played);
  EXPECT_EQ(sent[music].child("MOHDestination"), "65536");
  EXPECT_EQ(sent[music].child("MOHDelta"), "4");
  EXPECT_TRUE(logged_at("ACD: Entering queue 300", 7));
  EXPECT_TRUE(
      logged_at("ACD: Next stage in 300 has 3 agents available, 1 "
                "selected",
                7));
  // Random choice among the three; exactly one agent rings, once per
  // registration.
  EXPECT_EQ(count(sent, "StartDialog"), 1);
  EXPECT_EQ(ringing_agents("c1").size(), 1u);
  EXPECT_EQ(state_of("c1"), "ringing");
  // The first announcement is due after the default 15 s, and col_timeout of 20 gives the user
  // timer. Once an agent rings, the ringback replaces the announcements, so mute and prompt are
  // cancelled. The col_delay of 1 set by the fixture gives the last timer.
  EXPECT_EQ(timers(sent),
            (std::vector<std::string>{"mute 15000", "user 20000", "mute -",
                                      "prompt -", "next_stage 1000"}));
  // bus.named still finds commands that start() has drained; it looks back to the last clear(),
  // while drain() returns only what came since the last drain.
  const bus_command& last_moh = bus.named("SetMohFile").back();
  EXPECT_EQ(last_moh.child("MOHDestination"), "0");
  EXPECT_EQ(last_moh.child("MOHDelta"), "-512");
  const bus_command& ringback = bus.named("SetDialogState").back();
  EXPECT_EQ(ringback.child("PlayLoop"), "true");
  EXPECT_NE(ringback.child("PlayFile").find("ringback.wav"), std::string::npos);
}

// With a welcome file the call stops in "init" and nobody rings, although three agents are free.
// Only the end of the playback, reported by on_media_end, takes it into the queue.
TEST_F(queue_call, welcome_plays_first_and_its_end_enters_the_queue) {
  config(col_wavfile0, "welcome.wav");
  auto sent = start("c1");
  EXPECT_EQ(state_of("c1"), "init");
  EXPECT_EQ(count(sent, "StartDialog"), 0);
  const bus_command& moh = bus.named("SetMohFile").back();
  EXPECT_EQ(moh.child("MOHDestination"), "8192");
  EXPECT_EQ(moh.child("MOHDelta"), "-128");
  const bus_command& welcome = bus.named("SetDialogState").back();
  EXPECT_NE(welcome.child("PlayFile").find("welcome.wav"), std::string::npos);
  EXPECT_EQ(welcome.child("PlayLoop"), "false");
  acd(str("c1")).on_media_end();
  sent = bus.drain();
  EXPECT_EQ(count(sent, "StartDialog"), 1);
  EXPECT_EQ(state_of("c1"), "ringing");
}

TEST_F(queue_call, welcome_names_outside_the_folder_are_refused) {
  for (const char* name : {"../../etc/passwd", "/etc/passwd", "a.wav /x"}) {
    SCOPED_TRACE(name);
    config(col_wavfile0, name);
    // The row and the commands of the previous name are dropped first: the loop below goes through
    // all SetDialogState commands since the last clear and would meet old ones again.
    calls.clear();
    bus.clear();
    start("c1");
    for (const bus_command& m : bus.named("SetDialogState"))
      EXPECT_EQ(m.child("PlayFile").find("passwd"), std::string::npos);
  }
}

// An empty col_contyp acts like "always" and "ivr": connected from the start. "pickup" waits for
// the agent's answer, and an unknown word never marks the call as connected, even though
// on_connected accepts the answer.
TEST_F(queue_call, when_the_call_counts_as_connected) {
  const struct {
    const char* contyp;
    bool at_start;   // connected once started (with a welcome)
    bool at_answer;  // connected after an agent answered
  } cases[] = {{"", true, true},
               {"always", true, true},
               {"ivr", true, true},
               {"pickup", false, true},
               {"x", false, false}};
  // The welcome holds the call in "init", so the state after the start can be checked before any
  // agent is involved.
  config(col_wavfile0, "welcome.wav");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.contyp);
    calls.clear();
    config(col_contyp, c.contyp);
    start("c1");
    int r = calls.find(col_id, str("c1"));
    EXPECT_EQ(column(r, col_state) == "connected", c.at_start);
    // Ending the welcome makes an agent ring, which creates the leg that the event below needs.
    acd(str("c1")).on_media_end();
    bus.drain();
    call_event e;
    // The event carries the Call-ID of the agent's leg, found by its reference to the caller,
    // while the acd object is made from the caller's own.
    e.call_id = calls.get(calls.find(col_reference, str("c1")), col_id);
    EXPECT_TRUE(acd(str("c1")).on_connected(e));
    EXPECT_EQ(column(r, col_state) == "connected", c.at_answer);
  }
}

// A music row counts if it belongs to the queue's domain or to none. The row of the other domain
// is refused although col_moh names it, and the one without a domain is taken in its place.
TEST_F(queue_call, music_of_the_queue) {
  int own = mohs.new_row(false);
  mohs.set(own, col_string, str("file:own.wav"), false, false);
  mohs.set(own, col_domain, str(d1, 1), true, false);
  int shared = mohs.new_row(false);
  mohs.set(shared, col_string, str("file:shared.wav"), true, false);
  int foreign = mohs.new_row(false);
  mohs.set(foreign, col_string, str("file:foreign.wav"), false, false);
  mohs.set(foreign, col_domain, str(d2, 1), true, false);
  const struct {
    int row;
    const char* expected;
  } cases[] = {
      {own, "own.wav"}, {shared, "shared.wav"}, {foreign, "shared.wav"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    config(col_moh, std::to_string(c.row).c_str());
    caller("c1");
    EXPECT_EQ(s(acd(str("c1")).moh_source()),
              std::string("file:") + c.expected);
    calls.clear();
  }
}

// The first number of col_gap_time is the gap between announcements, an optional second one the
// wait before the first. Alone, "40" gives half of it, 20 s, for the first. Half of "1" leaves no
// whole second, so the default of 15 s applies. The huge value gives a full day for both, so the
// halving comes before the limit.
TEST_F(queue_call, announcement_gaps) {
  config(col_wavfile1, "a1.wav");
  // Keep the caller waiting: nobody available.
  for (int i = 1; i <= 3; ++i) set_extension(ext[i], col_agent_login, "false");
  const struct {
    const char* gap_time;
    const char* first;
    const char* then;
  } cases[] = {{"", "15000", "30000"},
               {"40", "20000", "40000"},
               {"40 5", "5000", "40000"},
               {"1", "15000", "1000"},
               {"x y", "15000", "30000"},
               {"-5", "15000", "30000"},
               {"99999999999", "86400000", "86400000"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gap_time);
    calls.clear();
    config(col_gap_time, c.gap_time);
    auto sent = start("c1");
    auto t = timers(sent);
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t[0], std::string("mute ") + c.first);
    // One round of an announcement: mute arms prompt 2 s later, prompt plays the file, and the end
    // of the file arms mute again with the regular gap. The timers are fired by hand, so no time
    // passes.
    acd(str("c1")).on_timeout(str("mute"));
    sent = bus.drain();
    EXPECT_EQ(timers(sent), (std::vector<std::string>{"prompt 2000"}));
    acd(str("c1")).on_timeout(str("prompt"));
    acd(str("c1")).on_media_end();
    sent = bus.drain();
    EXPECT_EQ(timers(sent),
              (std::vector<std::string>{std::string("mute ") + c.then}));
  }
}

// An empty col_wait_time means no limit. Any other text arms the timer with at least 1 s, even
// "0", "-3" or "/", and at most one day. The agents are logged out so that the callers really
// wait.
TEST_F(queue_call, waiting_limit) {
  for (int i = 1; i <= 3; ++i) set_extension(ext[i], col_agent_login, "false");
  const struct {
    const char* wait_time;
    const char* expected;  // empty: no "wait" timer
  } cases[] = {{"0", "wait 1000"}, {"-3", "wait 1000"},
               {"", ""},           {"60", "wait 60000"},
               {"/", "wait 1000"}, {"99999999999", "wait 86400000"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wait_time);
    calls.clear();
    config(col_wait_time, c.wait_time);
    auto t = timers(start("c1"));
    std::string found;
    // The space belongs to the prefix, so that only the timer named exactly "wait" matches.
    for (const std::string& x : t)
      if (x.rfind("wait ", 0) == 0) found = x;
    EXPECT_EQ(found, c.expected);
  }
}

// Only files 3 and 7 are set, so the search has to skip the empty numbers and wrap around after 7.
// With the agents logged out, no ringback suppresses the announcements.
TEST_F(queue_call, announcements_cycle_over_the_set_files) {
  for (int i = 1; i <= 3; ++i) set_extension(ext[i], col_agent_login, "false");
  config(col_wavfile3, "three.wav");
  config(col_wavfile7, "seven.wav");
  start("c1");
  std::vector<std::string> played;
  for (int i = 0; i < 4; ++i) {
    acd(str("c1")).on_timeout(str("mute"));
    acd(str("c1")).on_timeout(str("prompt"));
    acd(str("c1")).on_media_end();
    bus.drain();
    std::string file = bus.named("SetDialogState").back().child("PlayFile");
    // Only the file name is compared; the folder in front of it depends on the installation.
    played.push_back(file.substr(file.rfind('/') + 1));
  }
  EXPECT_EQ(played, (std::vector<std::string>{"three.wav", "seven.wav",
                                              "three.wav", "seven.wav"}));
  // "9" was the last one: the search starts again at 1.
  int r = calls.find(col_id, str("c1"));
  // col_ivr_var1 holds the number of the last announcement. From 9 the search goes on at 1 and
  // finds 3, and it does so when mute fires, before prompt plays anything.
  calls.set(r, col_ivr_var1, str("9"), false, false);
  acd(str("c1")).on_timeout(str("mute"));
  EXPECT_EQ(column(r, col_ivr_var1), "3");
  // Without announcements no further timer is armed.
  config(col_wavfile3, "");
  config(col_wavfile7, "");
  bus.clear();
  acd(str("c1")).on_timeout(str("mute"));
  EXPECT_TRUE(timers(bus.drain()).empty());
}

// An empty col_ringback counts as on: while an agent rings, neither mute nor prompt sends a
// command. With "false" the caller goes on hearing the queue, and mute arms prompt as usual.
TEST_F(queue_call, ringing_with_ringback_keeps_announcements_quiet) {
  config(col_wavfile1, "a1.wav");
  start("c1");
  ASSERT_EQ(state_of("c1"), "ringing");
  bus.clear();
  acd(str("c1")).on_timeout(str("mute"));
  acd(str("c1")).on_timeout(str("prompt"));
  EXPECT_TRUE(bus.drain().empty());
  config(col_ringback, "false");
  acd(str("c1")).on_timeout(str("mute"));
  EXPECT_EQ(timers(bus.drain()), (std::vector<std::string>{"prompt 2000"}));
}

// The user timer redirects in each state tried, even when connected, and is recorded as "rr". The
// wait timer, recorded as "rw", has no effect once an agent rings or has answered. An unknown
// timer name is ignored.
TEST_F(queue_call, timers_by_state) {
  // Both destinations are set to 205, so only the reason in the record tells which of the two
  // timers acted.
  config(col_redirect, "205");
  config(col_wait_dest, "205");
  const struct {
    const char* timer;
    const char* state;
    const char* reason;  // empty: the caller stays
  } cases[] = {
      {"user", "waiting", "rr"},   {"user", "ringing", "rr"},
      {"user", "connected", "rr"}, {"wait", "init", "rw"},
      {"wait", "waiting", "rw"},   {"wait", "next", "rw"},
      {"wait", "ringing", ""},     {"wait", "connected", ""},
      {"bogus", "waiting", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.timer) + " in " + c.state);
    calls.clear();
    acd_records().clear();
    int r = caller("c1");
    calls.set(r, col_ivr_state, str(c.state), false, false);
    fresh_log();
    acd(str("c1")).on_timeout(str(c.timer));
    if (*c.reason) {
      ASSERT_EQ(acd_records().size(), 1u);
      EXPECT_EQ(acd_records()[0].cs, c.reason);
      // The record names the queue as the service, and the other party is empty because no agent
      // took the call.
      EXPECT_EQ(acd_records()[0].iu, std::to_string(queue));
      EXPECT_EQ(acd_records()[0].tu, "");
      // Handed on to the extension 205: its service now holds the call.
      EXPECT_NE(column(r, col_type), "acd");
    } else {
      EXPECT_TRUE(acd_records().empty());
      EXPECT_EQ(column(r, col_type), "acd");
    }
  }
  EXPECT_EQ(count_log("ACD: Caller waited too long, redirecting to 205"), 0);
}

// A stage that finds nobody still arms the next one, so the offer goes on as long as the call is
// in "next" or "ringing". In the other states the timer must not start a new round.
TEST_F(queue_call, next_stage_timer_only_while_offered) {
  for (int i = 1; i <= 3; ++i) set_extension(ext[i], col_agent_login, "false");
  const struct {
    const char* state;
    bool stage;
  } cases[] = {{"next", true},
               {"ringing", true},
               {"waiting", false},
               {"init", false},
               {"connected", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    calls.clear();
    int r = caller("c1");
    calls.set(r, col_ivr_state, str(c.state), false, false);
    bus.clear();
    acd(str("c1")).on_timeout(str("next_stage"));
    auto t = timers(bus.drain());
    // The emptiness check comes first because back() must not be called on an empty vector.
    EXPECT_EQ(!t.empty() && t.back() == "next_stage 1000", c.stage);
  }
}

// Only a single digit with a destination of its own redirects. 3 is a digit without one, and "55"
// is not a single key, although 5 is set. The record then carries the reason "user".
TEST_F(queue_call, keys) {
  config(col_key5, "205");
  const struct {
    const char* key;
    bool redirected;
  } cases[] = {{"5", true},  {"3", false},  {"*", false}, {"#", false},
               {"R", false}, {"55", false}, {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    calls.clear();
    acd_records().clear();
    int r = caller("c1");
    calls.set(r, col_ivr_state, str("waiting"), false, false);
    acd(str("c1")).on_dtmf(str(c.key));
    EXPECT_EQ(acd_records().size(), c.redirected ? 1u : 0u);
    if (c.redirected) EXPECT_EQ(acd_records()[0].cs, "user");
  }
}

TEST_F(queue_call, night_service) {
  int night_flag = srvflags.new_row(false);
  // The account 151 is a service flag that is on; the cases expect 150 to be off.
  srvflags.set(night_flag, col_state, str::t, true, false);
  add_account(d1, t_srvflags, "151", night_flag);
  auto all = [&](const str& column, const char* value) {
    for (int i = 1; i <= 3; ++i) set_extension(ext[i], column, value);
  };
  // Flags and night destinations pair up by position. "150 #t" with one destination fails: 150 is
  // off and #t has no partner. In "201 #t" the first entry is no service flag and is logged, and
  // #t then leads to 205. #l and #e serve when the agents are logged out, #l also when they are on
  // DND, and #r when none is registered. The letter's case does not matter.
  const struct {
    const char* flag;
    const char* night;
    const char* setup;  // "out", "dnd", "unregistered" or ""
    bool night_served;
    const char* line;
  } cases[] = {
      {"#T 150", "205", "", true, ""},
      {"150 #t", "205", "", false, ""},  // the second pair has no target
      {"#l", "205", "", false, ""},
      {"#l", "205", "out", true, ""},
      {"#l", "205", "dnd", true, ""},
      {"#e", "205", "out", true, ""},
      {"#r", "205", "", false, ""},
      {"#r", "205", "unregistered", true, ""},
      {"151", "205", "", true, ""},
      {"150", "205", "", false, ""},
      {"201 #t", "204 205", "", true, "ACD: Account 201 is not a Service Flag"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.flag) + " " + c.setup);
    calls.clear();
    all(col_agent_login, "");
    all(col_dnd, "");
    std::string setup = c.setup;
    if (setup == "out") all(col_agent_login, "false");
    if (setup == "dnd") all(col_dnd, "true");
    if (setup == "unregistered") registrations.clear();
    config(col_flag, c.flag);
    config(col_night, c.night);
    fresh_log();
    // The caller is created apart from start() because its row number is needed below, when the
    // night destination has taken over the call.
    int r = caller("c1");
    acd(str("c1")).start();
    bus.drain();
    EXPECT_EQ(logged_at("ACD: Night service", 8), c.night_served);
    if (*c.line) EXPECT_TRUE(logged_at(c.line, 3));
    if (c.night_served) {
      // The same row goes on under another service: its type changes and the queue's state is
      // emptied, so nothing of the queue remains to act on it.
      EXPECT_NE(column(r, col_type), "acd");
      EXPECT_EQ(column(r, col_ivr_state), "");
    }
    // This case removed all registrations, so those of the three agents are made again for the
    // cases that follow.
    if (setup == "unregistered")
      for (int i = 1; i <= 3; ++i) register_agent(ext[i]);
  }
}

// The entry holds the number with +1 while the caller sends ten digits with user=phone, so the
// match works only after the number is brought into the same form.
TEST_F(queue_call, black_listed_caller_is_dropped) {
  int e = adrbook.new_row(false);
  adrbook.set(e, col_domain, str(d1, 1), false, false);
  adrbook.set(e, col_number, str("+12125550100"), false, false);
  adrbook.set(e, col_type, str("black"), true, false);
  fresh_log();
  auto sent = start("c1", "<sip:2125550100@d1.example;user=phone>;tag=1");
  EXPECT_TRUE(logged_at(
      "ACD: Caller +12125550100 is on black list, dropping the call", 5));
  // find gives 0 when there is no such row: the call is gone already when start() returns, and no
  // agent was rung.
  EXPECT_EQ(calls.find(col_id, str("c1")), 0);
  EXPECT_EQ(count(sent, "StartDialog"), 0);
  ASSERT_FALSE(bus.named("SetDialogState").empty());
  const bus_command& end = bus.named("SetDialogState").back();
  EXPECT_EQ(end.child("StateCode"), "486");
  EXPECT_EQ(end.child("StateReason"), "Black listed Number");
  EXPECT_EQ(end.child("PlayFile"), "");
}

// col_add_adr makes an entry for an unknown caller, and "A3" hands out three-digit codes in
// ascending order. The first caller gets 001, the same number later finds its entry and the same
// 001, and a caller without user=phone gets no entry but the next code, 002.
TEST_F(queue_call, client_matter_codes_through_the_address_book) {
  for (int i = 1; i <= 3; ++i) set_extension(ext[i], col_agent_login, "false");
  config(col_add_adr, "30");
  config(col_add_cmc, "A3");
  const char* phone = "<sip:2125550123@d1.example;user=phone>;tag=1";
  start("c1", phone);
  int r1 = calls.find(col_id, str("c1"));
  int entry = adrbook.find(col_number, str("+12125550123"));
  ASSERT_NE(entry, 0);
  // The expiry is a date of eight digits, year, month and day.
  EXPECT_EQ(s(adrbook.get(entry, col_expires)).size(), 8u);
  EXPECT_EQ(column(r1, col_ivr_var4), std::to_string(entry));
  EXPECT_EQ(column(r1, col_cmc), "001");
  EXPECT_EQ(s(adrbook.get(entry, col_cmc)), "001");
  // The same caller again: its entry and code, no new number drawn.
  start("c2", phone);
  int r2 = calls.find(col_id, str("c2"));
  EXPECT_EQ(column(r2, col_ivr_var4), std::to_string(entry));
  EXPECT_EQ(column(r2, col_cmc), "001");
  EXPECT_EQ(adrbook.size(), 1);
  // Without user=phone: no entry, still a code.
  start("c3", "<sip:204@d1.example>;tag=3");
  int r3 = calls.find(col_id, str("c3"));
  EXPECT_EQ(column(r3, col_ivr_var4), "");
  EXPECT_EQ(column(r3, col_cmc), "002");
  EXPECT_EQ(adrbook.size(), 1);
}

// The entry expires 30 days ahead (the system's zone, UTC without a zone
// table); "R4" draws four digits no entry of the domain holds; a running
// recording named with %cmc% is renamed once the code is known.
TEST_F(queue_call, client_matter_code_expiry_random_codes_and_recording) {
  for (int i = 1; i <= 3; ++i) set_extension(ext[i], col_agent_login, "false");
  config(col_add_adr, "30");
  config(col_add_cmc, "R4");
  auto day_ahead = [] {
    time_t t = time(nullptr) + 30 * 86400;
    struct tm tm;
    gmtime_r(&t, &tm);
    char text[16];
    strftime(text, sizeof text, "%Y%m%d", &tm);
    return std::string(text);
  };
  // Half of the codes are held by entries of the domain.
  for (int i = 0; i < 5000; ++i) {
    int e = adrbook.new_row(false);
    adrbook.set(e, col_domain, str(d1, 1), false, false);
    adrbook.set(e, col_number, str(("+1999" + std::to_string(i)).c_str()),
                false, false);
    adrbook.set(e, col_cmc, str(i, 4), false, false);
  }
  // The expected day is taken before and after the start, as midnight may pass in between; either
  // one is accepted.
  std::string before = day_ahead();
  caller("c1", "<sip:2125550123@d1.example;user=phone>;tag=1");
  int r1 = calls.find(col_id, str("c1"));
  // The recording name has to be in the row before start() draws the code, so caller() and start()
  // are called separately here.
  calls.set(r1, col_rec, str("rec-%cmc%.wav"), false, false);
  acd(str("c1")).start();
  auto sent = bus.drain();
  std::string after = day_ahead();
  int entry = adrbook.find(col_number, str("+12125550123"));
  ASSERT_NE(entry, 0);
  std::string expires = s(adrbook.get(entry, col_expires));
  EXPECT_TRUE(expires == before || expires == after) << expires;
  std::string code = column(r1, col_cmc);
  ASSERT_EQ(code.size(), 4u);
  EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos) << code;
  // Comparing as text is enough, since both sides have exactly four digits.
  EXPECT_GE(code, "5000");
  EXPECT_EQ(s(adrbook.get(entry, col_cmc)), code);
  ASSERT_EQ(count(sent, "ChangeRecordFilename"), 1);
  for (const bus_command& m : sent)
    if (m.name == "ChangeRecordFilename") {
      EXPECT_EQ(m.child("ID"), "tape");
      // %cmc% is replaced by the code just drawn: with 7312 the file becomes rec-7312.wav.
      EXPECT_EQ(m.child("RecordFile"), "rec-" + code + ".wav");
    }
  // Later callers never get a code an entry holds.
  std::set<std::string> codes{code};
  // Each new number gets an entry that holds its code, so every round takes one more code away and
  // a repeated one makes insert fail. If held codes were not skipped, an even draw would stay in
  // the upper half all 21 times with a chance of about one in two million.
  for (int i = 0; i < 20; ++i) {
    std::string number = "21255501" + std::to_string(40 + i);
    std::string id = "n" + std::to_string(i);
    start(id.c_str(),
          ("<sip:" + number + "@d1.example;user=phone>;tag=1").c_str());
    std::string c = column(calls.find(col_id, str(id.c_str())), col_cmc);
    EXPECT_EQ(c.size(), 4u);
    EXPECT_GE(c, "5000");
    EXPECT_TRUE(codes.insert(c).second) << c;
  }
}

// With "list" and no speed limit, 201 rings alone for the first caller. The second one has to wait
// although 202 and 203 are free, because only one caller is offered at a time.
TEST_F(queue_call, answer_connects_once_and_serves_the_next_caller) {
  config(col_algorithm, "list");
  int e = adrbook.new_row(false);
  adrbook.set(e, col_domain, str(d1, 1), true, false);
  start("c1");
  start("c2");
  int r1 = calls.find(col_id, str("c1"));
  calls.set(r1, col_ivr_var4, str(e, 1), false, false);
  ASSERT_EQ(ringing_agents("c1"), (std::vector<int>{ext[1]}));
  EXPECT_TRUE(ringing_agents("c2").empty());
  EXPECT_EQ(state_of("c2"), "waiting");
  call_event answer;
  // The answer is reported with the Call-ID of the agent's leg; from it the queue knows that 201
  // took the call.
  answer.call_id = str(leg_of("c1", ext[1]).c_str());
  bus.clear();
  EXPECT_TRUE(acd(str("c1")).on_connected(answer));
  auto sent = bus.drain();
  EXPECT_EQ(sent[0].name, "ClearDialogTimeout");
  EXPECT_EQ(state_of("c1"), "connected");
  // The answer leaves its traces in three places: the agent in col_ivr_var3 of the call, the end
  // of the usage list for the idle order, and the address book entry, which the policy "same"
  // reads on a later call.
  EXPECT_EQ(column(r1, col_ivr_var3), std::to_string(ext[1]));
  EXPECT_EQ(s(acds.get(group, col_usage)), std::to_string(ext[1]));
  EXPECT_NE(s(adrbook.get(e, col_agent)).find("sip:201@"), std::string::npos);
  // The next caller is offered at once, to the agents free now.
  EXPECT_EQ(state_of("c2"), "ringing");
  // 201 is talking now, so the list goes on to 202 for the second caller, without waiting for a
  // timer.
  EXPECT_EQ(ringing_agents("c2"), (std::vector<int>{ext[2]}));
  fresh_log();
  // A second answer for the same caller is refused, so that two agents cannot both get the call.
  EXPECT_FALSE(acd(str("c1")).on_connected(answer));
  EXPECT_TRUE(logged_at("ACD: Call already connected", 3));
}

// Hanging up before any agent rings is recorded as "hw", during ringing as "hr", and after the
// answer without a reason. In each state exactly one record is written and the row is removed.
TEST_F(queue_call, hang_up_reasons) {
  const struct {
    const char* state;
    const char* reason;
  } cases[] = {{"init", "hw"},
               {"waiting", "hw"},
               {"next", "hw"},
               {"ringing", "hr"},
               {"connected", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    calls.clear();
    acd_records().clear();
    int r = caller("c1");
    calls.set(r, col_ivr_state, str(c.state), false, false);
    calls.set(r, col_st, str("dw"), false, false);
    handle_hangup(str("c1"));
    ASSERT_EQ(acd_records().size(), 1u);
    EXPECT_EQ(acd_records()[0].cs, c.reason);
    EXPECT_FALSE(calls.row_exists(r));
  }
}

// Four rows are involved, the caller and three agent legs, but only one record is written. It
// names no agent, as nobody answered, and no row is left over.
TEST_F(queue_call, hang_up_while_agents_ring_cancels_them_first) {
  config(col_speed_limit, "3");
  start("c1");
  ASSERT_EQ(ringing_agents("c1").size(), 3u);
  handle_hangup(str("c1"));
  ASSERT_EQ(acd_records().size(), 1u);
  EXPECT_EQ(acd_records()[0].cs, "hr");
  EXPECT_EQ(acd_records()[0].tu, "");
  EXPECT_EQ(calls.size(), 0);
}

// The end of an agent's leg removes that leg alone and writes no record. The caller stays in
// "ringing", a state in which the next_stage timer still acts, and its start time is kept, so it
// does not lose its place.
TEST_F(queue_call, an_agent_leg_ending_leaves_the_caller_queued) {
  start("c1");
  std::string leg = leg_of("c1", ringing_agents("c1")[0]);
  ASSERT_FALSE(leg.empty());
  handle_hangup(str(leg.c_str()));
  EXPECT_TRUE(acd_records().empty());
  EXPECT_EQ(calls.find(col_id, str(leg.c_str())), 0);
  EXPECT_EQ(state_of("c1"), "ringing");
  EXPECT_FALSE(column(calls.find(col_id, str("c1")), col_start).empty());
}

// Neither col_redirect nor col_wait_dest is set here. Both timers then leave the call with the
// queue and write no record, instead of sending the caller to an empty destination.
TEST_F(queue_call, redirect_with_empty_destination_keeps_the_caller) {
  int r = caller("c1");
  calls.set(r, col_ivr_state, str("waiting"), false, false);
  acd(str("c1")).on_timeout(str("user"));
  acd(str("c1")).on_timeout(str("wait"));
  EXPECT_EQ(column(r, col_type), "acd");
  EXPECT_TRUE(acd_records().empty());
}

}  // namespace
