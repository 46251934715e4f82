// Agent queues: the call object of a caller in an agent group (an account
// of type acds, "queue"), which answers the caller, keeps it waiting with
// music and announcements, offers it to the group's agents one caller at a
// time and sends it elsewhere when it waits too long, when nobody answers,
// when it presses a key, at night or when the routing server says so.
//
// The object keeps nothing in memory between events: it is built from the
// caller's calls row for one event and written back (changed columns only,
// one save) when destroyed. Objects nest: serving the next caller and the
// end of a call's statistics build another object while one is alive, so
// ivr_state is written at once wherever the queue reads the table after.
// Everything runs on the application event thread, ctrl_run_mutex held.
#pragma once

#include <set>

#include "callcontrol/calls.h"
#include "foundation/str.h"

// The states of a queued call (ivr_state).
extern const str acd_init;
extern const str acd_waiting;
extern const str acd_next;
extern const str acd_ringing;
extern const str acd_connected;

class acd {
 public:
  // Finds the caller's row by Call-ID; a missing row is logged (level 0)
  // and leaves every member empty.
  explicit acd(const str& key);
  // Writes the changed ivr_* columns back, unless detached (row 0) or the
  // row is gone.
  ~acd();
  acd(const acd&) = delete;
  acd& operator=(const acd&) = delete;

  // The call arrives: black list, night service, client matter code, the
  // waiting limit, then the welcome or at once the queue.
  void start();
  // Events of the queue call and of the agents' legs; on_connected is true
  // when the caller and the answering (or picking) leg may be joined.
  void on_ringing(const call_event& event);
  bool on_connected(const call_event& event);
  void on_error(int code, const call_event& event);
  void on_hangup();
  // True while the queue call is not "connected".
  bool not_connected();
  void on_media_end();
  void on_dtmf(const str& digit);
  void on_timeout(const str& name);
  // The call's statistics ended: the next waiting caller is served.
  void on_stat_cleared();

  // Moves the state; a change also moves the call's statistics state ("dt"
  // connected, "dr" ringing, "dw" otherwise). Written by the destructor.
  void set_state(const str& state);
  // The prompt list to the caller (AnalyseDTMF on, 200 "Ok").
  void play(const str& list, bool loop);
  // The music source: the queue's mohs row when it belongs to the call's
  // domain or to none, else the domain's music.
  str moh_source() const;
  // With contyp "ivr" the caller's leg counts as connected now.
  void answer_for_ivr();
  // Sends the caller to the destination (nothing when empty) with the
  // reason in cdrstat; detaches the object.
  void redirect(const str& destination, const str& reason);
  // The caller joins the waiting callers: music, the first "mute" timer,
  // state "waiting" written at once, the queue's status reported.
  void enter_queue();
  // Ends the caller's leg with 487; detaches the object.
  void hangup();
  // One stage of the offered call: rings the agents available now, or
  // marks the call "next"; re-arms "next_stage".
  void next_stage();
  // Night tests over the agents (and with escalation the escalation
  // agents): nobody logged in and free of DND / nobody registered.
  bool no_agent_logged_in(bool escalation);
  bool no_agent_registered(bool escalation);
  // At most speed_limit of the free agents by the group's algorithm.
  std::set<int> select_agents(int group_row, const std::set<int>& free);
  // Rings the chosen agents that have a free line and a registration;
  // returns how many were rung.
  int ring_agents(const std::set<int>& chosen);
  // The "user" timer, and with ringback the announcement timers cancelled.
  void start_ring_timers();

  // The queue's acds row and one of its columns.
  int group_row() const;
  str group(const str& column) const;
  // Arms the named timer of the caller (seconds up to a day).
  void arm_timer(const str& name, int seconds);

  str key;
  int row = 0;
  int queue = 0;
  int domain = 0;
  str state, files, var1, var2, var3;
  int var4 = 0;

 private:
  bool night_service();
  void client_matter_code();
  void announcement_due();
  void write_state_now();
  str loaded_state, loaded_files, loaded_var1, loaded_var2, loaded_var3,
      loaded_var4;
};

// Numbers read from the queue's rows: blanks, an optional "-", digits,
// saturating instead of overflowing; 0 for anything else.
int acd_number(const str& text);
// Seconds of a timer read from a row: acd_number, at most a day.
int acd_seconds(const str& text);

// A prompt list from a row may be played: no item holds "..", starts with
// "/" or holds a NUL byte. A refused list is logged (category 3, level 2).
bool acd_prompt_allowed(const str& list);

// Availability of one agent (name as listed, its account) with the rest
// after its last call in seconds; each refusal logged (level 8).
bool acd_agent_available(const str& name, int account, int recovery);
// The available extensions among the agents (with escalation also the
// escalation agents) of the queue, in ascending order.
std::set<int> acd_available_agents(int queue, int domain, bool escalation);
// The calls row the queue offers next (the earliest waiting caller, with
// policy "same" the earliest whose remembered agent is free), 0 while
// another of its calls is "next" or "ringing" or when nobody waits. The
// excluded row (0: none) is never looked at.
int acd_next_waiting_call(int queue, int excluded);
// Runs the next stage of the next waiting caller, if any.
void acd_serve_next(int queue, int excluded);
// Moves the agent to the end of the group's usage list (saved at once).
void acd_mark_agent_used(int group_row, int agent);
