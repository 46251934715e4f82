// Conference rooms at the bus: the start and the prompt lists of each
// state, the member count, PIN entry, joining, recordings, the chair's
// codes, the hang-up and the member e-mail.
#include "services/conference.h"

#include <sys/stat.h>

#include <fstream>

#include "../callcontrol/leg_fixture.h"
#include "callcontrol/calls.h"
#include "callcontrol/voicemail_entries.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "features/entries.h"
#include "foundation/constants.h"
#include "foundation/encoding.h"
#include "foundation/timezone.h"
#include "services/entries.h"

namespace {

// Drives the room by hand: arrive starts a leg, media_end, keys and hangup report one kind of
// event, and each returns just the commands that this event put on the bus. Room 500 begins as an
// open room without PINs.
struct conference_test : leg_fixture {
  int room_row = 0;
  int room = 0;  // the room account
  int schedule = 0;
  // Counts the legs of a test, which makes each call id and each tag unique.
  int legs = 0;

  void SetUp() override {
    leg_fixture::SetUp();
    fill_service_entries();
    fill_feature_entries();
    // Wrong PINs are remembered per room beyond the end of a call; those of an earlier test would
    // make the next PIN wait.
    conference_pin_waits_clear();
    room_row = conferences.new_row(false);
    conferences.set(room_row, col_name, str("Board"), true, false);
    room = add_account(d1, t_conferences, "500", room_row);
  }
  void set_room(const str& column, const char* value) {
    conferences.set(room_row, column, str(value), true, false);
  }
  // The schedule belongs to the room through the account number in col_id. The PINs are stored as
  // given, even equal or unusable ones.
  int add_schedule(const char* upin, const char* mpin, bool record = false) {
    int s = schedules.new_row(false);
    schedules.set(s, col_id, str(room, 1), false, false);
    schedules.set(s, col_upin, str(upin), false, false);
    schedules.set(s, col_mpin, str(mpin), false, false);
    schedules.set(s, col_record, record ? str::t : str::f, true, false);
    return s;
  }
  // A leg handed to the room as call control hands it.
  std::string arrive(int caller = 0) {
    // Caller 0 is a leg without an extension. Caller 1 belongs to ext[1] and shows 201 in its From
    // header.
    std::string key = "c" + std::to_string(++legs) + "@h#t";
    int row = leg(key.c_str(), "", caller ? ext[caller] : 0, d1);
    calls.set(row, col_type, c_type_conference, false, false);
    calls.set(row, col_ivr_user, str(room, 1), false, false);
    std::string from = "\"Caller\" <sip:20" + std::to_string(caller) +
                       "@d1.example>;tag=" + std::to_string(legs);
    calls.set(row, col_from, str(from.c_str()), true, false);
    // Drops what setting up the leg put on the bus, so that started holds the commands of start()
    // alone.
    bus.drain();
    // Here and in the helpers below, each event gets a new conference object for the same id. What
    // has to last from one event to the next is therefore kept in the call's row, not in the
    // object.
    conference(str(key.c_str())).start();
    started[key] = bus.drain();
    return key;
  }
  // The first prompt comes from start() and not from an end report, so its commands are kept here
  // until played_until_quiet picks them up.
  std::map<std::string, std::vector<bus_command>> started;
  // Gives 0 once the leg is gone, which the tests use to see that a leg was ended.
  int row_of(const std::string& key) {
    return calls.find(col_id, str(key.c_str()));
  }
  std::string column(const std::string& key, const str& c) {
    return col(row_of(key), c);
  }
  std::vector<bus_command> media_end(const std::string& key) {
    bus.drain();
    conference(str(key.c_str())).on_media_end();
    return bus.drain();
  }
  // Sends one event per key, since on_dtmf refuses a text of several keys. The result holds the
  // commands of all the keys together.
  std::vector<bus_command> keys(const std::string& key, const char* k) {
    bus.drain();
    for (const char* p = k; *p; ++p)
      conference(str(key.c_str())).on_dtmf(str(*p, 1));
    return bus.drain();
  }
  // Reports the hang-up but leaves the row in place; a test that needs the leg gone deletes the
  // row itself.
  std::vector<bus_command> hangup(const std::string& key) {
    bus.drain();
    conference(str(key.c_str())).on_hangup();
    return bus.drain();
  }
  // The files played, one per end report, until the leg joins or a state
  // plays nothing more (at most 20 reports).
  std::vector<std::string> played_until_quiet(const std::string& key) {
    std::vector<std::string> out;
    for (const bus_command& c : started[key])
      if (c.name == "SetDialogState" && !c.child("PlayFile").empty())
        out.push_back(file_name(c));
    // Emptied after use, so that a second call for the same leg does not list the first prompt
    // again.
    started[key].clear();
    for (int i = 0; i < 20; ++i) {
      bool more = false;
      // A report that starts no further file ends the loop: the leg has joined, is recording or
      // waits for keys.
      for (const bus_command& c : media_end(key))
        if (c.name == "SetDialogState" && !c.child("PlayFile").empty()) {
          out.push_back(file_name(c));
          more = true;
        }
      if (!more) break;
    }
    return out;
  }
  // The last path piece of the played file ("space10" as it is).
  static std::string file_name(const bus_command& c) {
    std::string f = c.child("PlayFile");
    size_t slash = f.rfind('/');
    return slash == std::string::npos ? f : f.substr(slash + 1);
  }
  // The pointer goes into the vector passed in. With a temporary, as in find(hangup(k), ...), it
  // may just be compared with null in the same expression; to read the command, keep the vector.
  static const bus_command* find(const std::vector<bus_command>& sent,
                                 const std::string& name) {
    for (const auto& c : sent)
      if (c.name == name) return &c;
    return nullptr;
  }
  // The leg into the mixer, as it ends its prompts.
  std::string joined_leg(int caller = 0) {
    // Fits rooms that ask for neither a PIN nor a name; elsewhere the prompts stop earlier and the
    // check of the state fails.
    std::string k = arrive(caller);
    played_until_quiet(k);
    EXPECT_EQ(column(k, col_ivr_state), "conference");
    return k;
  }
  // The mixer conference of a room that is not scheduled: a dash and the room's account number. A
  // scheduled conference uses its moderator PIN instead.
  std::string room_dest() { return "-" + std::to_string(room); }
};

// Without an intro and a PIN there is nothing to play, so the first state sent already answers
// with 200 and names the mixer conference.
TEST_F(conference_test, IntroNoneWithoutPinJoinsAtOnce) {
  set_room(col_intro, "none");
  set_room(col_language, "de");
  std::string k = arrive();
  std::vector<bus_command> sent = bus.commands;
  std::vector<bus_command> states = bus.named("SetDialogState");
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0].child("PlayFile"), "");
  EXPECT_EQ(states[0].child("ConfDest"), room_dest());
  // Keys are analysed for a chair, and this room has no PIN that could make one.
  EXPECT_EQ(states[0].child("AnalyseDTMF"), "false");
  EXPECT_EQ(states[0].child("StateCode"), "200");
  EXPECT_TRUE(bus.named("PlayConferenceAnnoucement").empty());
  EXPECT_EQ(column(k, col_ivr_state), "conference");
  EXPECT_EQ(column(k, col_ivr_var4), room_dest());
  // Holds the time of joining, which the member e-mail prints for each leg.
  EXPECT_FALSE(column(k, col_ivr_var5).empty());
  EXPECT_EQ(column(k, col_lang), "de");
  // Nobody is chair, so keys reach nothing; nobody hears a tone leave.
  EXPECT_TRUE(keys(k, "*9").empty());
  // The first leg is still in the room when the second hangs up, so the silence comes from the
  // intro setting and not from an empty room.
  std::string k2 = arrive();
  EXPECT_TRUE(find(hangup(k2), "PlayConferenceAnnoucement") == nullptr);
}

TEST_F(conference_test, OpenRoomGreetsCountsAndJoinsWithTheTone) {
  std::string k = arrive();
  // The first file comes from the start and each later one from the end of the file before. The
  // count comes last, and the end of that prompt moves the leg into the mixer.
  EXPECT_EQ(played_until_quiet(k),
            (std::vector<std::string>{"space10", "co_welcome_conference.wav",
                                      "co_right_pin.wav", "co_only_one.wav"}));
  std::vector<bus_command> join = bus.named("SetDialogState");
  EXPECT_EQ(join.back().child("ConfDest"), room_dest());
  std::vector<bus_command> ann = bus.named("PlayConferenceAnnoucement");
  ASSERT_EQ(ann.size(), 1u);
  EXPECT_EQ(ann[0].child("Conference"), room_dest());
  EXPECT_EQ(ann[0].child("Name"), "audio_moh/dingdong.wav");
}

TEST_F(conference_test, MemberCountCountsAdmittedLegs) {
  std::string a = joined_leg();
  std::string b = arrive();
  // The fourth file is the count. With one other member it is the singular form, without a number.
  EXPECT_EQ(played_until_quiet(b).at(3), "co_there_is.wav");
  // Two legs admitted but still hearing their prompts count as members.
  std::string c = arrive();
  // The first end leads from the silence to the welcome, the second to "right pin", which is where
  // a leg counts as admitted.
  media_end(c);
  media_end(c);
  std::string d = arrive();
  media_end(d);
  std::vector<std::string> heard;
  for (int i = 0; i < 6; ++i)
    for (const bus_command& x : media_end(d))
      if (x.name == "SetDialogState" && !x.child("PlayFile").empty())
        heard.push_back(file_name(x));
  ASSERT_GE(heard.size(), 4u);
  EXPECT_EQ(heard[0], "co_right_pin.wav");
  EXPECT_EQ(heard[1], "co_there_are.wav");
  // Three are a and b, which have finished their prompts, and c, which is admitted but still
  // listening. The leg that hears the number does not count itself.
  EXPECT_EQ(heard[2], "bi_3.wav");
  EXPECT_EQ(heard.back(), "co_more_participants.wav");
}

TEST_F(conference_test, NameIntroRecordsAndAnnouncesTheName) {
  set_room(col_intro, "name");
  std::string k = arrive();
  // The beep is the last file: its end starts the recording, which plays nothing.
  std::vector<std::string> first = played_until_quiet(k);
  EXPECT_EQ(first,
            (std::vector<std::string>{"space10", "co_welcome_conference.wav",
                                      "co_say_name.wav", "mb_beep.wav"}));
  EXPECT_EQ(column(k, col_ivr_state), "rec");
  std::vector<bus_command> rec = bus.named("SetRecording");
  ASSERT_EQ(rec.size(), 1u);
  EXPECT_EQ(rec[0].child("ID"), "recname");
  std::string file = rec[0].child("RecordFile");
  EXPECT_EQ(file.rfind("recordings/conf", 0), 0u) << file;
  EXPECT_EQ(column(k, col_ivr_var6), file);
  // The file is noted together with the room's conference as context, by which the last member's
  // hang-up finds the names to remove.
  int w = wipers.find(col_name, str(file.c_str()));
  ASSERT_NE(w, 0);
  EXPECT_EQ(t(wipers.get(w, col_context)), "c:" + room_dest());
  // "#" ends the recording and leads to the count.
  std::vector<bus_command> after = keys(k, "#");
  // A recording is stopped by the same command with an empty file name.
  const bus_command* stop = find(after, "SetRecording");
  ASSERT_NE(stop, nullptr);
  EXPECT_EQ(stop->child("RecordFile"), "");
  EXPECT_EQ(column(k, col_ivr_state), "rightpin");
  played_until_quiet(k);
  std::vector<bus_command> ann = bus.named("PlayConferenceAnnoucement");
  ASSERT_EQ(ann.size(), 1u);
  // Tone and name go out as one announcement, two files separated by a blank, so the name follows
  // the tone directly.
  EXPECT_EQ(ann[0].child("Name"), "audio_moh/dingdong.wav " + file);
  // A second name gets the next number.
  std::string k2 = arrive();
  played_until_quiet(k2);
  EXPECT_NE(column(k2, col_ivr_var6), file);
}

// An entry is judged as soon as it equals a PIN, and is wrong only at the length of the longer
// one. With 4711 and 123456, the keys 1234 leave the leg waiting, 123456 admits a participant, and
// 999999 fails at the sixth key.
TEST_F(conference_test, PinEntry) {
  struct kase {
    const char* name;
    const char* pin;
    const char* upin;
    const char* typed;
    const char* state;  // after the keys
    const char* role;
  } cases[] = {
      {"chair pin", "4711", "123456", "4711", "rightpin", "chair"},
      {"longer participant pin completes", "4711", "123456", "123456",
       "rightpin", "participant"},
      {"same pins give the chair", "2222", "2222", "2222", "rightpin", "chair"},
      {"wrong at the longer length", "4711", "123456", "999999", "wrongpin",
       ""},
      {"a prefix waits", "4711", "123456", "1234", "welcome", ""},
      {"participant pin only", "", "55", "55", "rightpin", "participant"},
  };
  // The legs share one room and so its record of wrong PINs. One case types a wrong one, which
  // stays below the three that would make a later PIN wait.
  for (const kase& c : cases) {
    set_room(col_pin, c.pin);
    set_room(col_upin, c.upin);
    std::string k = arrive();
    // The first key stops the greeting and counts.
    std::vector<bus_command> sent = keys(k, c.typed);
    ASSERT_FALSE(sent.empty()) << c.name;
    EXPECT_EQ(sent[0].name, "SetDialogState") << c.name;
    EXPECT_EQ(sent[0].child("PlayFile"), "") << c.name;
    EXPECT_EQ(sent[0].child("PlayAlert"), "false") << c.name;
    EXPECT_EQ(column(k, col_ivr_state), c.state) << c.name;
    // With equal PINs the chair wins here; in a scheduled room the participant does.
    EXPECT_EQ(column(k, col_ivr_var3), c.role) << c.name;
    if (std::string(c.state) == "rightpin") {
      EXPECT_EQ(column(k, col_ivr_var4), room_dest()) << c.name;
      EXPECT_EQ(column(k, col_ivr_var1), "") << c.name;
    }
  }
}

// The room has just the chair's PIN, so each entry is judged at its fourth key. The third wrong
// one ends the call and removes its row.
TEST_F(conference_test, ThirdWrongPinEndsTheLeg) {
  set_room(col_pin, "4711");
  std::string k = arrive();
  keys(k, "1111");
  EXPECT_EQ(column(k, col_ivr_state), "wrongpin");
  // After a wrong PIN the prompts lead back to the request for the PIN, and the leg may try again.
  EXPECT_EQ(played_until_quiet(k).back(), "co_enter_pin.wav");
  keys(k, "2222");
  media_end(k);
  std::vector<bus_command> last = keys(k, "3333");
  EXPECT_EQ(row_of(k), 0);
  const bus_command* end = find(last, "SetDialogState");
  ASSERT_NE(end, nullptr);
  bool ended = false;
  // Looks through all the commands, because the first SetDialogState may be the one that stops a
  // prompt and carries no 487.
  for (const auto& c : last) ended |= c.child("StateCode") == "487";
  EXPECT_TRUE(ended);
  EXPECT_TRUE(logged_at("Conference: Too many wrong PINs on call " + k, 4));
}

// Wrong PINs carry over to the room's next calls: after three, a complete
// PIN is parked on a dialog timer (keys ignored meanwhile) and tested when
// it fires; the right one still gets in.
TEST_F(conference_test, WrongPinsAcrossCallsMakeTheNextPinWait) {
  set_room(col_pin, "4711");
  std::string a = arrive();
  played_until_quiet(a);
  keys(a, "1111");
  media_end(a);
  keys(a, "2222");
  media_end(a);
  keys(a, "3333");
  EXPECT_EQ(row_of(a), 0);
  std::string b = arrive();
  played_until_quiet(b);
  // Even the right PIN is parked: the wait comes before the test, so the delay does not tell
  // whether the PIN was right.
  std::vector<bus_command> sent = keys(b, "4711");
  EXPECT_EQ(column(b, col_ivr_state), "pinwait");
  const bus_command* timer = nullptr;
  // Other timers may be set by the same event, so the one wanted is picked by its argument, the
  // text that on_timeout receives later.
  for (const auto& c : sent)
    if (c.name == "SetDialogTimeout" && c.child("Arg1") == "pintest")
      timer = &c;
  ASSERT_NE(timer, nullptr);
  int ms = std::stoi(timer->child("Expires"));
  // The delay is in milliseconds and lies between one and two seconds after three wrong PINs.
  EXPECT_GE(ms, 1000);
  EXPECT_LE(ms, 2000);
  // If these keys were collected, they would spoil the parked 4711 and the test below would fail.
  keys(b, "9999");  // ignored while parked
  bus.drain();
  conference(str(b.c_str())).on_timeout(str("pintest"));
  EXPECT_EQ(column(b, col_ivr_state), "rightpin");
}

// The PINs come from the schedule and not from the room, and the room's length setting tells when
// an entry is complete; "3" and an empty length both count as 6.
TEST_F(conference_test, ScheduledRoomPins) {
  set_room(col_type, "scheduled");
  struct kase {
    const char* name;
    const char* length;
    const char* upin;
    const char* mpin;
    const char* typed;
    const char* role;  // empty: refused
  } cases[] = {
      {"participant", "6", "246801", "135791", "246801", "participant"},
      {"chair", "6", "246801", "135791", "135791", "chair"},
      {"same pins give a participant", "6", "777777", "777777", "777777",
       "participant"},
      {"length 3 means 6", "3", "112233", "445566", "445566", "chair"},
      {"length empty means 6", "", "112233", "445567", "445567", "chair"},
      {"length 4", "4", "1122", "4455", "4455", "chair"},
      {"unusable moderator pin", "6", "246802", "012345", "246802", ""},
  };
  for (const kase& c : cases) {
    // A schedule left from the case before belongs to the same room, and its PINs would still be
    // accepted.
    schedules.clear();
    set_room(col_length, c.length);
    int s = add_schedule(c.upin, c.mpin, false);
    std::string k = arrive();
    keys(k, c.typed);
    if (c.role[0]) {
      // In a scheduled room the role is followed by the row of the schedule, for example "chair 7"
      // for row 7, so later steps know which booking the leg belongs to.
      EXPECT_EQ(column(k, col_ivr_var3),
                std::string(c.role) + " " + std::to_string(s))
          << c.name;
      // The conference in the mixer is named by the moderator PIN, which keeps two schedules of
      // one room apart.
      EXPECT_EQ(column(k, col_ivr_var4), c.mpin) << c.name;
      EXPECT_EQ(column(k, col_ivr_state), "rightpin") << c.name;
    } else {
      // The participant PIN typed here is right, but the moderator PIN starts with a zero. Such a
      // schedule is refused as a whole, for participants too.
      EXPECT_EQ(column(k, col_ivr_state), "wrongpin") << c.name;
      EXPECT_TRUE(logged_at("Conference: Schedule " + std::to_string(s) +
                                " has no usable moderator PIN",
                            3))
          << c.name;
    }
  }
}

TEST_F(conference_test, KeysWithoutPinAndAfterAdmissionAreIgnored) {
  std::string k = arrive();
  EXPECT_TRUE(keys(k, "12").empty());
  EXPECT_EQ(column(k, col_ivr_var1), "");
  // Set after the first leg has arrived, so it concerns the second one.
  set_room(col_pin, "11");
  std::string k2 = arrive();
  keys(k2, "11");
  EXPECT_EQ(column(k2, col_ivr_state), "rightpin");
  // Further keys neither change the state nor count as a wrong PIN once the leg is admitted.
  EXPECT_TRUE(keys(k2, "99").empty());
  EXPECT_EQ(column(k2, col_ivr_state), "rightpin");
  // Texts of more than one key are logged.
  bus.drain();
  conference(str(k2.c_str())).on_dtmf(str("12"));
  EXPECT_TRUE(logged_at("Conference: Received unknown DTMF 12", 0));
}

// The chair's code ends the other legs of the conference and leaves the chair in it. The same keys
// from a participant do nothing.
TEST_F(conference_test, ChairJoinsWithKeysAndEndsTheOthers) {
  set_room(col_pin, "4711");
  set_room(col_upin, "1234");
  auto join_with = [&](const char* pin) {
    std::string k = arrive();
    keys(k, pin);
    played_until_quiet(k);
    return k;
  };
  std::string p1 = join_with("1234");
  std::string p2 = join_with("1234");
  std::string chair = join_with("4711");
  EXPECT_EQ(bus.named("SetDialogState").back().child("AnalyseDTMF"), "true");
  EXPECT_EQ(column(chair, col_ivr_var3), "chair");
  std::string other_room_leg = p1;  // stays in its row
  // A participant's keys reach nothing; "*1" then "9" matches nothing.
  EXPECT_TRUE(keys(p1, "*9").empty());
  EXPECT_TRUE(keys(chair, "*19").empty());
  EXPECT_NE(row_of(p1), 0);
  // An empty setting never matches.
  set_setting_raw(setting_conf_terminate, str(""));
  keys(chair, "*");
  EXPECT_TRUE(keys(chair, "").empty());
  // Brings back "*9" as the code for ending the others, on which the next line relies.
  settings_assign_defaults();
  std::vector<bus_command> ended = keys(chair, "*9");
  EXPECT_EQ(row_of(p1), 0);
  EXPECT_EQ(row_of(p2), 0);
  EXPECT_NE(row_of(chair), 0);
  int byes = 0;
  // Counts the ended calls by their 487: one for each participant and none for the chair.
  for (const auto& c : ended)
    if (c.name == "SetDialogState" && c.child("StateCode") == "487") {
      ++byes;
      EXPECT_EQ(c.child("StateReason"), "Request Terminated");
    }
  EXPECT_EQ(byes, 2);
  EXPECT_TRUE(logged_at("Conference cleared up by pressing *9", 4));
}

// A participant who comes first hears the recording notice, but the recording begins with the
// chair's arrival.
TEST_F(conference_test, ScheduledRecordingStartsWithTheChair) {
  set_room(col_type, "scheduled");
  int s = add_schedule("246801", "135791", true);
  std::string user = arrive();
  keys(user, "246801");
  std::vector<std::string> heard = played_until_quiet(user);
  EXPECT_EQ(heard.back(), "co_record.wav");
  EXPECT_TRUE(bus.named("SetRecording").empty());
  std::string chair = arrive();
  keys(chair, "135791");
  EXPECT_EQ(played_until_quiet(chair).back(), "co_record.wav");
  std::vector<bus_command> rec = bus.named("SetRecording");
  ASSERT_EQ(rec.size(), 1u);
  EXPECT_EQ(rec[0].child("ID"), "135791");
  // The name is built from the moderator PIN, so the recording can be found again from the
  // schedule row alone.
  EXPECT_EQ(rec[0].child("RecordFile"), "recordings/conference135791.wav");
  EXPECT_EQ(rec[0].child("RecordCompress"), "true");
  EXPECT_EQ(column(chair, col_ivr_var3), "chair " + std::to_string(s));
}

// An open room has no schedule to ask for a recording; here the domain's setting does, and the
// first leg to join starts it.
TEST_F(conference_test, OpenRoomRecordingOfTheDomain) {
  domains.set(d1, col_rec_internal, str::t, true, false);
  std::string a = joined_leg();
  std::vector<bus_command> rec = bus.named("SetRecording");
  ASSERT_EQ(rec.size(), 1u);
  EXPECT_EQ(rec[0].child("ID"), std::to_string(room));
  std::string file = rec[0].child("RecordFile");
  // The file is noted in the row of the leg that started the recording.
  EXPECT_EQ(column(a, col_rec), file);
  std::string want_tail = "-" + std::to_string(room) + ".wav";
  EXPECT_EQ(file.rfind("recordings/conference", 0), 0u);
  EXPECT_EQ(file.substr(file.size() - want_tail.size()), want_tail);
  joined_leg();
  EXPECT_EQ(bus.named("SetRecording").size(), 1u);
}

TEST_F(conference_test, HangupAnnouncesAndTheLastRemovesTheNames) {
  set_room(col_intro, "name");
  std::string a = arrive();
  played_until_quiet(a);
  keys(a, "#");
  played_until_quiet(a);
  std::string b = arrive();
  played_until_quiet(b);
  keys(b, "#");
  played_until_quiet(b);
  // Both names are read while the rows exist; a's row is deleted below and its column with it.
  std::string name_a = column(a, col_ivr_var6);
  std::string name_b = column(b, col_ivr_var6);
  // Gives a's name a real file but b's none, so the end of the conference meets both cases.
  std::ofstream(name_a) << "a";
  std::vector<bus_command> left = hangup(a);
  const bus_command* ann = find(left, "PlayConferenceAnnoucement");
  ASSERT_NE(ann, nullptr);
  EXPECT_EQ(ann->child("Name"), "audio_moh/dongding.wav " + name_a);
  // The name of a leaving member stays as long as the conference goes on: the announcement just
  // sent still has to play it.
  EXPECT_EQ(wipers.row_count(), 2);
  // Members are counted from the call rows, so a's row must go before b is the last one.
  calls.delete_row(row_of(a));
  forget_log();
  // The last member: every name of the room goes (b's never reached disk),
  // and its statistics period ends.
  EXPECT_EQ(column(b, col_st), "dt");
  // Nobody is left to hear the tone, so none is sent.
  EXPECT_EQ(find(hangup(b), "PlayConferenceAnnoucement"), nullptr);
  EXPECT_EQ(column(b, col_st), "");
  EXPECT_EQ(wipers.row_count(), 0);
  struct stat st;
  // The file that existed is gone. The missing one is logged as an error, yet its row is removed
  // all the same.
  EXPECT_NE(stat(name_a.c_str(), &st), 0);
  EXPECT_TRUE(logged_at(
      "Cannot remove file " + name_b + " (errno=2, No such file or directory)",
      1));
}

// A call can be gone before the room starts. The start must then send nothing, and above all not
// create a row by writing its state.
TEST_F(conference_test, MissingRowWritesNothing) {
  conference(str("nobody@h")).start();
  EXPECT_TRUE(logged_at("Conference: Cannot find call nobody@h", 0));
  EXPECT_TRUE(bus.drain().empty());
  EXPECT_EQ(calls.row_count(), 0);
}

// The text becomes part of a path. Digits and dashes keep it inside the recordings directory,
// while "../x" would lead elsewhere. An empty result means refused, and so does an empty input.
TEST_F(conference_test, RecordingNamesTakeOnlyDigitsAndDashes) {
  EXPECT_EQ(t(conference_recording_name(str("135791"))),
            "recordings/conference135791.wav");
  EXPECT_EQ(t(conference_recording_name(str("1704465000-12"))),
            "recordings/conference1704465000-12.wav");
  for (const char* bad : {"", "../x", "12/3", "1 2"}) {
    EXPECT_EQ(t(conference_recording_name(str(bad))), "") << bad;
  }
  EXPECT_TRUE(logged_at("Conference: Refusing recording name ../x", 1));
}

// The member e-mail with the template entries of the test: the expansion
// gives the participants lines, the title is fixed.
std::vector<std::string> mailed;
TEST_F(conference_test, MemberEmailListsEveryMember) {
  // With an empty zone table the times in the mail come out in UTC.
  timezones_parse(str("<timezones></timezones>"));
  set_extension(ext[1], col_email_address, "a@example.com");
  set_room(col_pin, "4711");
  set_room(col_upin, "1234");
  // Returns the name of the template as its text, which puts the name asked for at the front of
  // the expected body.
  voicemail_calls.get_email_template = [](int, const str& name) {
    return name;
  };
  // Joins the variables with bars so that each can be checked. The two bytes at the end are one
  // character outside ASCII, number 233, which has to arrive as "&#233;" in the HTML.
  voicemail_calls.expand_email_template = [](const str& text,
                                             std::map<str, str>& v,
                                             const str&) {
    return text + str("|") + v[str("conference")] + str("|") + v[str("user")] +
           str("|") + v[str("participants")] + str("\xC3\xA9");
  };
  voicemail_calls.html_title = [](const str&) { return str("Members"); };
  mailed.clear();
  voicemail_calls.send_email_to_account =
      [](int account, const str& subject, const str& type, const str& encoding,
         const str& body) {
        mailed = {std::to_string(account), t(subject), t(type), t(encoding),
                  t(body)};
        return true;
      };
  std::string p = arrive(2);
  // The user part has to be listed with its ampersand escaped as "a&amp;b". The display name in
  // front does not appear in the list.
  calls.set(row_of(p), col_from, str("\"<x>\" <sip:a&b@d1.example>;tag=9"),
            true, false);
  keys(p, "1234");
  played_until_quiet(p);
  // A fixed joining time replaces the real one; its fraction is dropped in the list, so
  // 1704465000.5 prints as 14:30:00.
  calls.set(row_of(p), col_ivr_var5, str("1704465000.5"), true, false);
  std::string chair = arrive(1);
  keys(chair, "4711");
  played_until_quiet(chair);
  calls.set(row_of(chair), col_ivr_var5, str("1704465061.0"), true, false);
  // The list goes to the account of the chair who pressed the code, here ext[1].
  keys(chair, "*1");
  ASSERT_EQ(mailed.size(), 5u);
  EXPECT_EQ(mailed[0], std::to_string(ext[1]));
  EXPECT_EQ(mailed[1], "Members");
  EXPECT_EQ(mailed[2], "text/html;charset=\"utf-8\"");
  EXPECT_EQ(mailed[3], "base64");
  std::string expected =
      "email_confstat.htm|500|" + std::to_string(ext[1]) +
      "|<tr><td>2024/01/05 14:30:00</td><td>a&amp;b</td>\r\n"
      "<tr><td>2024/01/05 14:31:01</td><td>201</td>\r\n&#233;";
  str decoded = base64_decode(str(mailed[4].c_str()));
  EXPECT_EQ(t(decoded), expected);
  // The encoded body is broken into lines of exactly 72 characters; just the last may be shorter,
  // and it needs no line end.
  for (size_t at = 0; at < mailed[4].size();) {
    size_t end = mailed[4].find("\r\n", at);
    if (end == std::string::npos) {
      EXPECT_LE(mailed[4].size() - at, 72u);
      break;
    }
    EXPECT_EQ(end - at, 72u);
    at = end + 2;
  }
  // An account without an address gets nothing.
  mailed.clear();
  set_extension(ext[1], col_email_address, "");
  keys(chair, "*1");
  EXPECT_TRUE(mailed.empty());
}

}  // namespace
