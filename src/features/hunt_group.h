// The hunt-group call object: a call to a hunt group rings up to three
// stages of members in turn, each for its duration, and then goes to the
// group's final destination; night service, a black-listed caller or a
// member that is another service take the call elsewhere first. Built from
// the call's calls row for one event; the changed state is written back
// when it is destroyed. Application event thread, ctrl_run_mutex held.
#pragma once

#include <set>

#include "callcontrol/calls.h"
#include "foundation/str.h"

class hunt_group {
 public:
  // Loads the call of the key (logged "Hunt: Cannot find call %s" when it
  // is gone; the handlers then read empty values and nothing is written).
  explicit hunt_group(const str& key);
  // Writes the changed stage back; nothing once the object let go of the
  // call (routed, handed over or ended) or when the row is gone.
  ~hunt_group();
  hunt_group(const hunt_group&) = delete;
  hunt_group& operator=(const hunt_group&) = delete;

  // A new call to the group: its legs end, the caller hears the ringing
  // notice; a black-listed caller ends with 486, night service routes the
  // call to the night destination, else the first stage rings.
  void start();
  // A member leg rings: "alerting", ring-back, the ringing period starts.
  void on_ringing(const call_event& event);
  // A member answered or the call is picked up: true (join them) unless
  // the call is already connected.
  bool on_connected(const call_event& event);
  // A member leg failed (the dispatcher ends it afterwards): the last
  // leg's failure moves to the next stage at once.
  void on_error(int code, const call_event& event);
  // No effect.
  void on_media_end();
  void on_dtmf(const str& digit);
  // "next_hunt" moves to the next stage unless the call is connected.
  void on_timeout(const str& name);

  str key;

 private:
  // Moves to the next stage (recursing while a stage rings nobody), or to
  // the final destination after the third.
  void next_stage();
  // Ends the legs of members leaving, rings the new ones (or hands the
  // call to the first new member that is a service) and arms the stage
  // timer.
  void switch_members(const str& new_list, const str& old_list,
                      const str& duration, const str& melody);
  // True while a member leg exists or the stage handed the call over.
  bool stage_pending() const;
  // The member accounts named by the list (logged when a word names none).
  std::set<int> member_set(const str& list) const;
  // Hands the call to the member's service; false (logged) when its type
  // has none.
  bool hand_over(int member, const str& type);
  // Rings the members of the set that can take the call; the number of
  // registrations rung.
  int ring_members(const std::set<int>& members, const str& melody);
  // route_call on behalf of the group to the word, then lets go.
  void route_to(const str& word);
  void ringing_notice(const str& prompt);

  int row = 0;
  int account = 0;
  int domain = 0;
  str state;
  str ivr_var1;
  str files;
  bool handed_over = false;
  str loaded_state, loaded_files, loaded_var1;
};

// False when the extension is on do-not-disturb or forwards every call.
bool hunt_member_available(int account);
