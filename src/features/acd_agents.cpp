// Which agents of a queue may take a call, and which of them are chosen.
#include <map>
#include <vector>

#include "callcontrol/registration_queries.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "features/acd.h"
#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/text_util.h"

namespace {

const str blanks(" \t\r\n");
const str algorithm_idle("idle");
const str algorithm_list("list");
constexpr int recovery_default = 5;

void log_agent(int level, const char* format, const str& name) {
  if (log_enabled(log_app, level))
    log_write(log_app, level, str::format(format, &name), str::null);
}

// The group's agents, with escalation the escalation agents after them.
str agent_list(int group_row, bool escalation) {
  str list = acds.get(group_row, col_agents);
  if (escalation) {
    str more = acds.get(group_row, col_escagents);
    // The separator is added only between two non-empty lists; without it the last agent and the
    // first escalation agent would merge into one word.
    if (!list.empty() && !more.empty()) list += ' ';
    list += more;
  }
  return list;
}

int group_of(int queue) { return users.get(queue, col_id).to_int(); }

bool dnd(int account) {
  return get_extension_setting(account, col_dnd) == str::t;
}

// Visits the extensions of the list; other accounts are logged.
template <typename F>
bool each_extension(int domain, const str& list, F visit) {
  // Returns true as soon as visit does and false at the end of the list, so a visitor that returns
  // false sees every extension.
  for (int i = 0;; ++i) {
    str word = list.word(i, blanks);
    if (word.empty()) return false;
    int account = find_account(domain, word, false);
    if (is_extension_account(account)) {
      if (visit(word, account)) return true;
    } else {
      log_agent(5, "Account %s is not an extension", word);
    }
  }
}

}  // namespace

bool acd_agent_available(const str& name, int account, int recovery) {
  if (dnd(account)) {
    log_agent(8, "ACD: Extension %s is on DND", name);
    return false;
  }
  // Registrations are looked up under cfr_target(), as ring_agents() does, so an agent is judged
  // by the phones that would actually ring.
  if (user_registrations(cfr_target(account), str()).empty()) {
    log_agent(8, "ACD: Extension %s has no registrations", name);
    return false;
  }
  // Only an explicit "f" means logged out; an extension without this setting counts as logged in.
  if (get_extension_setting(account, col_agent_login) == str::f) {
    log_agent(8, "ACD: Extension %s is not logged in", name);
    return false;
  }
  str avail = get_extension_setting(account, col_avail);
  if (!avail.empty()) {
    rtimestamp now = rtimestamp::now();
    rtimestamp ended = rtimestamp::from_hex(avail);
    // A time after now comes from before a restart of the clock.
    if (ended > now) ended = rtimestamp();
    // With a recovery of 5, an agent is refused 4 seconds after the stored time and accepted at 5.
    if (rtimestamp::seconds_between(now, ended) < recovery) {
      log_agent(8, "ACD: Extension %s is in recovery time", name);
      return false;
    }
  }
  // Any calls row with this extension refuses the agent, whatever state that call is in.
  if (calls.find(col_extension, str(account, 1))) {
    log_agent(8, "ACD: Extension %s has another call", name);
    return false;
  }
  return true;
}

std::set<int> acd_available_agents(int queue, int domain, bool escalation) {
  int group_row = group_of(queue);
  int recovery = acd_number(acds.get(group_row, col_recover_time));
  // Zero, negative or unreadable values become the default, so the shortest rest that can be
  // configured is one second.
  if (recovery < 1) recovery = recovery_default;
  std::set<int> out;
  each_extension(domain, agent_list(group_row, escalation),
                 [&](const str& word, int account) {
                   if (acd_agent_available(word, account, recovery))
                     out.insert(account);
                   return false;
                 });
  return out;
}

bool acd::no_agent_logged_in(bool escalation) {
  // The visitor stops at the first agent who could take calls, and the result is inverted. A queue
  // with no extensions therefore reports that nobody is logged in.
  return !each_extension(
      domain, agent_list(group_row(), escalation), [](const str&, int a) {
        return get_extension_setting(a, col_agent_login) != str::f && !dnd(a);
      });
}

bool acd::no_agent_registered(bool escalation) {
  return !each_extension(
      domain, agent_list(group_row(), escalation),
      [](const str&, int a) { return !user_registrations(a, str()).empty(); });
}

std::set<int> acd::select_agents(int group, const std::set<int>& free) {
  // The part before the first "/" is the limit: "2/10" allows two agents, while an empty or zero
  // value allows one.
  int limit = acd_number(acds.get(group, col_speed_limit).field(0, '/'));
  if (limit < 1) limit = 1;
  str algorithm = acds.get(group, col_algorithm);
  std::set<int> chosen;
  if (algorithm == algorithm_idle) {
    std::vector<int> order;
    std::set<int> seen;
    str usage = acds.get(group, col_usage);
    // The usage list runs from longest unused to most recently used, because acd_mark_agent_used()
    // appends. Agents who are not free are skipped, and seen drops duplicates.
    for (int i = 0;; ++i) {
      str word = usage.word(i, blanks);
      if (word.empty()) break;
      int a = acd_number(word);
      if (a >= 1 && free.count(a) && seen.insert(a).second) order.push_back(a);
    }
    // Free agents missing from the usage list go to the front. With usage "41 42 43", free agents
    // 42, 43 and 44 and a limit of 2, the order becomes 44, 42, 43 and the choice is 42 and 44.
    for (int a : free)
      if (seen.insert(a).second) order.insert(order.begin(), a);
    for (int a : order) {
      if (int(chosen.size()) >= limit) break;
      chosen.insert(a);
    }
  } else if (algorithm == algorithm_list) {
    // Escalation agents are listed every time, but free already holds only those allowed at this
    // stage, so they cannot be chosen early. Only a newly chosen agent uses up the limit.
    str list = agent_list(group, true);
    for (int i = 0; limit > 0; ++i) {
      str word = list.word(i, blanks);
      if (word.empty()) break;
      int a = find_account(domain, word, false);
      if (!a) {
        log_agent(3, "ACD: User %s not found", word);
      } else if (free.count(a) && chosen.insert(a).second) {
        --limit;
      }
    }
  } else {
    // Any other algorithm value, including an empty one, picks at random: agents are sorted by
    // random keys and the first ones taken. A key already in use is drawn again, since sharing it
    // would overwrite an agent.
    std::map<int, int> by_key;
    for (int a : free) {
      int k = random32();
      while (by_key.count(k)) k = random32();
      by_key[k] = a;
    }
    for (const auto& [k, a] : by_key) {
      if (int(chosen.size()) >= limit) break;
      chosen.insert(a);
    }
  }
  return chosen;
}

void acd_mark_agent_used(int group, int agent) {
  str mine(agent, 1);
  str usage = acds.get(group, col_usage);
  str out;
  for (int i = 0;; ++i) {
    str word = usage.word(i, blanks);
    if (word.empty()) break;
    // Every earlier mention is dropped before the agent is appended, so each mark leaves the agent
    // listed once: "41 42 43" becomes "42 43 41" after agent 41 is used.
    if (word == mine) continue;
    out += word;
    out += ' ';
  }
  out += mine;
  acds.set(group, col_usage, out, true, false);
}
