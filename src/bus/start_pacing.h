// Pacing of StartDialog on the core's drain, without a pause on the thread.
//
// Two StartDialog texts of one call (the forks that share an OtherSide, or
// one leg's own CallID when it has none) leave the drain at least
// start_dialog_spacing apart, in bus order. A text that would leave too early
// is held; every later text naming a leg key of a held text (CallID,
// Call-ID or OtherSide of any of its elements) is held behind it, so the
// order within one call stays the bus order; texts of other calls pass. A
// held Reset holds everything after it. Held texts are released by the next
// drain run at or after their due time; the drain arms a timer for it.
//
// All state is owned by the SIP work-queue thread and used under
// srv_run_mutex.
#pragma once

#include <deque>
#include <map>
#include <vector>

#include "foundation/clock.h"
#include "foundation/str.h"

// Least time between two StartDialog texts of one call.
constexpr int64_t start_dialog_spacing_ns = 5 * 1000000LL;

// What the pacing needs to know of one bus text. Pure; any thread.
struct srv_text_marks {
  bool start_dialog = false;     // an element StartDialog
  bool reset = false;            // an element Reset
  std::vector<str> keys;         // every CallID, Call-ID and OtherSide value
  std::vector<str> start_calls;  // per StartDialog: OtherSide, else CallID
};
srv_text_marks srv_text_scan(const str& text);

class start_pacer {
 public:
  using dispatch_fn = bool (*)(const str& text);
  using clock_fn = rtimestamp (*)();

  // sent_clock, when given, stamps a StartDialog with the time its dispatch
  // returned (its INVITE has left by then), so that the spacing holds from
  // the real departure even when earlier texts of the same drain took time;
  // without it the drain's now is the stamp (tests on a clock they move).
  explicit start_pacer(clock_fn sent_clock = nullptr)
      : sent_clock_(sent_clock) {}

  // Hands the text to dispatch now, or holds it. now is the drain's clock.
  void offer(const str& text, rtimestamp now, dispatch_fn dispatch);
  // Dispatches every held text that may leave at now, in bus order.
  void release_due(rtimestamp now, dispatch_fn dispatch);
  // Earliest due time of a held text; zero when nothing is held.
  rtimestamp next_due() const;
  int held_count() const { return static_cast<int>(held_.size()); }
  // Forgets held texts and start times (tests).
  void clear();

 private:
  struct held_text {
    str text;
    srv_text_marks marks;
  };
  // Due time of the text's StartDialogs; zero when none waits.
  rtimestamp due_of(const srv_text_marks& m) const;
  bool blocked(const srv_text_marks& m, bool barrier,
               const std::vector<const srv_text_marks*>& ahead) const;
  void send(const str& text, const srv_text_marks& m, rtimestamp now,
            dispatch_fn dispatch);
  void forget_old(rtimestamp now);

  std::deque<held_text> held_;
  std::map<str, rtimestamp> last_start_;  // call -> its latest StartDialog
  rtimestamp next_due_;
  clock_fn sent_clock_;
};
