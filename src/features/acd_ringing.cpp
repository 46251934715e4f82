// The offered call of a queue: which waiting caller is next, its stages and
// the ringing of the chosen agents.
#include <map>
#include <utility>

#include "bus/dialog_timer_messages.h"
#include "bus/playback_messages.h"
#include "callcontrol/calls.h"
#include "callcontrol/phone_entries.h"
#include "callcontrol/registration_queries.h"
#include "callcontrol/ring_extension.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "features/acd.h"
#include "features/acd_status.h"
#include "features/hunt_call_variable.h"
#include "foundation/clock.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "sip/name_addr.h"
#include "sip/uri.h"

namespace {

const str policy_same("same");
const str timer_user("user");
const str timer_mute("mute");
const str timer_prompt("prompt");
const str timer_next_stage("next_stage");
constexpr int delay_default = 5;
constexpr int moh_silent = 0;
constexpr int moh_fade_ringback = -512;

// The queue's call in that state other than the excluded row, if any.
bool offered(int queue, const str& state, int excluded) {
  for (int r : calls.select2(col_ivr_user, str(queue, 1), col_ivr_state, state,
                             table::all, 0, false))
    if (r != excluded && calls.get(r, col_type) == c_type_acd) return true;
  return false;
}

// The agent remembered in an address-book entry: the account named by the
// user of the stored address, else by the text itself.
int remembered_agent(int entry, int domain) {
  if (entry <= 0 || !adrbook.row_exists(entry)) return 0;
  str text = adrbook.get(entry, col_agent);
  if (text.empty()) return 0;
  name_addr address(text);
  if (address.valid()) {
    // The user part of the stored address is tried first; text that is no valid address, or names
    // no account, is looked up as it stands.
    int a = find_account(domain, address.get_uri().user(), false);
    if (a) return a;
  }
  return find_account(domain, text, false);
}

}  // namespace

int acd_next_waiting_call(int queue, int excluded) {
  // One caller is offered at a time, so nobody is returned while another call is "next" or
  // "ringing". A caller passes its own row as excluded when it is leaving that stage.
  if (offered(queue, acd_next, excluded) ||
      offered(queue, acd_ringing, excluded))
    return 0;
  str q(queue, 1);
  int domain = user_domain(queue);
  bool same =
      acds.get(users.get(queue, col_id).to_int(), col_policy) == policy_same;
  std::set<int> free;
  // Computed once for all callers, and only when the policy needs it. Escalation agents are left
  // out, so a caller remembered for one of them gets no preference unless that agent is also a
  // regular one.
  if (same) free = acd_available_agents(queue, domain, false);
  // Earliest entry first, the lower row on a tie.
  std::pair<uint64_t, int> first{UINT64_MAX, 0}, preferred{UINT64_MAX, 0};
  for (int r : calls.select2(col_ivr_user, q, col_ivr_state, acd_waiting,
                             table::all, 0, false)) {
    if (r == excluded || calls.get(r, col_type) != c_type_acd) continue;
    std::pair<uint64_t, int> k{time_ms_from_text(calls.get(r, col_start)).value,
                               r};
    if (k < first) first = k;
    // The cheap order test comes first, so address-book lookups are made only for callers who
    // could still improve the result.
    if (same && k < preferred) {
      int agent = remembered_agent(calls.get(r, col_ivr_var4).to_int(), domain);
      if (agent && free.count(agent)) preferred = k;
    }
  }
  // If callers A, B and C arrived in that order and only C's remembered agent is free, C is
  // returned; with no such match it is A.
  return preferred.second ? preferred.second : first.second;
}

void acd_serve_next(int queue, int excluded) {
  int r = acd_next_waiting_call(queue, excluded);
  if (!r) return;
  // A second acd object is built here, often while the caller's own is alive; it works on a
  // different row and writes its columns when this function returns.
  acd next(calls.get(r, col_id));
  next.next_stage();
}

void acd::next_stage() {
  if (!row) return;
  str name = user_alias_name(queue);
  int esctime = acd_number(group(col_esctime));
  time_ms entered = time_ms_from_text(calls.get(row, col_start));
  time_ms now = time_ms_now();
  int64_t waited = now.value > entered.value
                       ? int64_t((now.value - entered.value) / 1000)
                       : 0;
  // Strictly greater: with an esctime of 60, escalation agents join at 61 seconds. An empty or
  // zero value brings them in after the first full second.
  bool escalate = waited > esctime;
  int delay = acd_seconds(group(col_delay));
  if (delay < 1) delay = delay_default;
  std::set<int> free = acd_available_agents(queue, domain, escalate);
  auto mark_next = [&] {
    // A call that is already ringing must not fall back to "next" because a later stage found
    // nobody new; its earlier legs may still be answered.
    if (state == acd_ringing || state == acd_next) return;
    set_state(acd_next);
    write_state_now();
    phone_notices.notify_dialog_state(queue, 0);
    acd_queue_update(queue);
  };
  if (free.empty()) {
    if (log_enabled(log_app, 7))
      log_write(
          log_app, 7,
          str::format("ACD: Next stage in %s has no agents available", &name),
          str::null);
    mark_next();
  } else {
    std::set<int> chosen = select_agents(group_row(), free);
    if (log_enabled(log_app, 7))
      log_write(log_app, 7,
                str::format("ACD: Next stage in %s has %d agents available, %d "
                            "selected",
                            &name, int(free.size()), int(chosen.size())),
                str::null);
    int rung = ring_agents(chosen);
    // Timers and ringback are set only when ringing begins. If a later stage rings more agents,
    // the call is already "ringing" and mark_next() returns at once, so the running "user" timer
    // is not restarted.
    if (rung > 0 && (state == acd_waiting || state == acd_next)) {
      start_ring_timers();
      set_state(acd_ringing);
      if (group(col_ringback) != str::f) {
        // The empty source and zero level fade the music out, so that it does not play under the
        // ringing tone.
        send_set_moh_file(key, str(), moh_silent, moh_fade_ringback);
        play(c_file_ringback, true);
      }
      // Written before the notification, so anything that reads the table in response finds the
      // call "ringing".
      write_state_now();
      phone_notices.notify_dialog_state(queue, 0);
    } else {
      mark_next();
    }
  }
  // Armed whatever the outcome, so agents who become free later are tried again at the next stage.
  arm_timer(timer_next_stage, delay);
}

int acd::ring_agents(const std::set<int>& chosen) {
  bool secure = calls.get(row, col_secure) == str::t;
  str melody = group(col_melody);
  str from =
      hunt_call_variable(row, group(col_display), group(col_from_header));
  str to = calls.get(row, col_to);
  int rung = 0;
  for (int agent : chosen) {
    // Availability was checked before the selection, but an agent can still lack a free line or a
    // registration here. Such agents are passed over without a substitute, so fewer may ring than
    // were chosen.
    if (!extension_has_free_line(agent, false)) continue;
    std::set<int> phones = user_registrations(cfr_target(agent), str());
    if (phones.empty()) continue;
    // Counts agents, not phones: one agent with three registered phones adds one.
    ++rung;
    call_extension(phones, row, key, from, to, 0, agent, secure, melody, str(),
                   false);
  }
  acd_queue_update(queue);
  return rung;
}

void acd::start_ring_timers() {
  str timeout = group(col_timeout);
  // Without a numeric timeout no "user" timer is armed, and ringing then has no limit of its own.
  if (timeout.is_number()) arm_timer(timer_user, acd_seconds(timeout));
  if (group(col_ringback) != str::f) {
    // An empty time cancels the named timer. Otherwise an announcement could cut into the ringing
    // tone; with ringback "f" both timers go on, because the caller still hears music.
    send_set_dialog_timeout(key, str(), timer_mute, str::null);
    send_set_dialog_timeout(key, str(), timer_prompt, str::null);
  }
}
