/*
 * Turns a dialled URI into a destination by running it through the entries of the caller's dial
 * plan in rising preference. Patterns and replacements in short notation are first converted to
 * regular expressions and joined to one "!pattern!replacement!i" rule, which is matched against
 * "user@host". The rule and the verdict on it are kept per entry in verdicts, so the conversion
 * and the trial matches run again only when an entry's texts change. The first entry that yields a
 * result ends the search, and its preference lets a caller resume behind it.
 */
#include "callcontrol/dial_plan.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "config/account_lookups.h"
#include "config/global_number.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "foundation/log.h"
#include "sip/status_codes.h"

namespace {

const str failover_always("always");
const str failover_only_5xx("only_5xx");
const str failover_except_busy("except_busy");
const str field_refuse("-");
const str field_extension("+");
const str field_local("*");
const str bar("|");

bool all_digits(const str& s, int from, int to) {
  for (int i = from; i < to; i++)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// The kind of a short-notation number text: 0 none; 1 digits; 2 digits
// and "*"; 3 "+" and digits; 4 "+", digits and "*".
int number_form(const str& s) {
  int n = s.length();
  bool plus = n > 0 && s[0] == '+';
  bool star = n > 0 && s[n - 1] == '*' && !(plus && n == 1);
  int from = plus ? 1 : 0;
  int to = star ? n - 1 : n;
  // An empty run of digits passes, so texts without a digit have a kind too: empty is 1, "*" is 2,
  // "+" is 3 and "+*" is 4.
  if (to < from || !all_digits(s, from, to)) return 0;
  return (plus ? 3 : 1) + (star ? 1 : 0);
}

// One alternative of the short notation; false when it is none.
bool convert_alternative(const str& alt, str& out) {
  // For example "9xx[1-3]" becomes "9[0-9]{2}[1-3]": a run of x turns into one counted class,
  // digits and bracketed classes are copied. Any other character makes the text no short notation,
  // and the caller then takes the whole pattern as a regular expression.
  int n = alt.length();
  for (int i = 0; i < n;) {
    unsigned char c = alt[i];
    if (c == 'x') {
      int run = 0;
      while (i < n && alt[i] == 'x') i++, run++;
      out += "[0-9]";
      if (run > 1) out += str::format("{%d}", run);
    } else if (c >= '0' && c <= '9') {
      out += static_cast<char>(c);
      i++;
    } else if (c == '[') {
      int close = alt.substr(i).find(str("]"));
      if (close < 0) return true;  // the rest of the alternative is dropped
      out += alt.substr(i, close + 1);
      i += close + 1;
    } else {
      return false;
    }
  }
  return true;
}

// Entry verdicts: the three texts checked, the reason (empty: accepted) and
// the substitution rule they convert to.
struct entry_verdict {
  str trunk, pattern, replacement, reason, rule;
  str uses;  // the variable letters the replacement names
};
// Keyed by the dial_plan_entry row. No lock is taken here, so calls that reach this map must not
// overlap. References into it survive the insertion of other entries but not the erasure of their
// own, which check_dial_plan_entries and forget_dial_entry_verdicts do.
std::map<int, entry_verdict> verdicts;

// A trunk number or "*" needs a SIP URI as the result, so the short notation applies. For "+" and
// "-" the replacement stays as written; "+" looks its result up as an account name.
bool converts_replacement(const str& field) {
  return field.is_number() || field == field_local;
}

// The user part, "@" and the host of the URI.
str subject_of(const uri& destination) {
  return destination.user() + "@" + destination.host();
}

struct plan_entry {
  int row;
  int preference;
};

// The entries of the plan in the order of evaluation.
std::vector<plan_entry> ordered_entries(int plan) {
  std::vector<plan_entry> list;
  for (int row :
       dial_plan_entry.select(col_id, str(plan, 1), table::all, 0, false))
    list.push_back({row, dial_plan_entry.get(row, col_preference).to_int()});
  // The stable sort keeps entries of equal preference in the order in which select returned them,
  // so ties are decided the same way each time.
  std::stable_sort(list.begin(), list.end(),
                   [](const plan_entry& a, const plan_entry& b) {
                     return a.preference < b.preference;
                   });
  return list;
}

// The host of variable r: the trunk's registrar, else its outbound proxy.
str trunk_host(int trunk) {
  if (!trunk) return str();
  str host = trunks.get(trunk, col_reg_registrar);
  return host.empty() ? trunks.get(trunk, col_outbound_proxy) : host;
}

int plan_of(int account, int domain) {
  int plan = users.get(account, col_dial_plan).to_int();
  // An account whose plan row no longer exists falls back to the domain's default plan, as if it
  // had none.
  if (plan && dial_plan.row_exists(plan)) return plan;
  if (!domain) return 0;
  plan = domains.get(domain, col_default_dialplan).to_int();
  return plan && dial_plan.row_exists(plan) ? plan : 0;
}

}  // namespace

bool trunk_failover_allowed(int trunk, int code) {
  str mode = trunks.get(trunk, col_failover);
  if (mode == failover_always) return true;
  if (mode == failover_only_5xx)
    return code >= sip_server_internal_error || code == sip_request_timeout;
  if (mode == failover_except_busy) return code != sip_busy_here;
  return false;
}

// Group 1 is the part a replacement can reuse as \1. A trailing "*" leaves the fixed prefix out of
// it: "0*" gives "^0([0-9]*)@.*", while "911" gives "^(911)@.*" with the whole number.
// Alternatives share one group: "0xx|1[1-3]" gives "^(0[0-9]{2}|1[1-3])@.*". The "@.*" at the end
// makes the pattern cover the entire user part. An empty pattern matches only an empty user part.
str dial_pattern_to_regex(const str& pattern) {
  if (pattern == field_local) return str("^(\\+?[0-9]*)@.*");
  int n = pattern.length();
  switch (number_form(pattern)) {
    case 4: return "^\\" + pattern.left(n - 1) + "([0-9]*)@.*";
    case 3: return "^(\\" + pattern + ")@.*";
    case 2: return "^" + pattern.left(n - 1) + "([0-9]*)@.*";
    case 1: return "^(" + pattern + ")@.*";
    default: break;
  }
  str joined;
  int count = 0;
  for (int k = 0;; k++) {
    str alt = pattern.word(k, bar);
    if (alt.empty()) break;
    str out;
    // One alternative outside the short notation drops the conversions made so far; the pattern is
    // used unchanged, "|" included.
    if (!convert_alternative(alt, out)) return pattern;
    if (count++) joined += "|";
    joined += out;
  }
  if (!count) return pattern;
  return "^(" + joined + ")@.*";
}

// Counterpart of dial_pattern_to_regex. "0049*" becomes "sip:0049\1@\r;user=phone", so with the
// pattern "0*" a dialled 0301234 leads to 0049301234 at the trunk's host. Without the "*" the
// number is fixed and the dialled digits are lost. An empty replacement passes group 1 on as it
// is.
str dial_replacement_to_regex(const str& replacement) {
  if (replacement.empty()) return str("sip:\\1@\\r;user=phone");
  int n = replacement.length();
  switch (number_form(replacement)) {
    case 4: return "sip:\\" + replacement.left(n - 1) + "\\1@\\r;user=phone";
    case 3: return "sip:\\" + replacement + "@\\r;user=phone";
    case 2: return "sip:" + replacement.left(n - 1) + "\\1@\\r;user=phone";
    case 1: return "sip:" + replacement + "@\\r;user=phone";
    default: return replacement;
  }
}

void dial_plan_variables(regex_variables& variables, int trunk, int account) {
  variables.clear();
  variables['r'] = trunk_host(trunk);
  variables['a'] = trunk_caller_number(account, trunk, false, str());
  variables['x'] = users.get(account, col_param1);
  variables['y'] = users.get(account, col_param2);
  variables['z'] = users.get(account, col_param3);
}

str dial_entry_refusal(const str& trunk, const str& pattern,
                       const str& replacement) {
  // "!" separates the parts of the rule, so one inside a text would split the rule in the wrong
  // place.
  if (pattern.contains('!')) return str("\"!\" in the pattern");
  if (replacement.contains('!')) return str("\"!\" in the replacement");
  str p = dial_pattern_to_regex(pattern);
  int depth = 0;
  for (int i = 0; i < p.length(); i++) {
    unsigned char c = p[i];
    if (c == '\\') {
      // The character after a backslash is skipped, so an escaped bracket or parenthesis does not
      // count as an opening or closing one.
      i++;
    } else if (c == '[') {
      int j = i + 1;
      if (p[j] == '^') j++;
      j++;  // a "]" right after the opening is a member
      while (j < p.length() && p[j] != ']') j++;
      if (j >= p.length()) return str("unclosed character class");
      i = j;
    } else if (c == '(') {
      depth++;
    } else if (c == ')' && depth > 0) {
      depth--;
    }
  }
  if (depth > 0) return str("unclosed group");
  str r = converts_replacement(trunk) ? dial_replacement_to_regex(replacement)
                                      : replacement;
  str rule = "!" + p + "!" + r + "!i";
  // The probes have the greatest lengths evaluate_dial_plan lets through, 64 characters of user
  // part and 255 of host, as long subjects cost a backtracking pattern the most.
  str host = "@" + str('h', 255);
  const str probes[] = {str('0', 64) + host, "+" + str('1', 63) + host,
                        str('9', 63) + "*" + host};
  static const regex_variables none;
  // An entry must stay within a tenth of the step limit on each probe, which leaves a margin for
  // real destinations.
  constexpr long allowed = regex_step_limit / 10;
  for (const str& subject : probes) {
    long steps = 0;
    regex_substitute_counted(subject, rule, none, allowed, true, steps);
    if (steps > allowed) return str("the match takes too many steps");
  }
  return str::null;
}

namespace {

// The verdict of the entry for its current texts, made and logged anew when
// they changed.
const entry_verdict& verdict_of(int entry, const str& trunk, const str& pattern,
                                const str& replacement) {
  // The refusal depends on nothing but these three texts, so comparing them is enough to reuse the
  // verdict. The trunk text belongs to them because it decides whether the replacement is
  // converted. A refused entry is thus logged when its verdict is made, not at each call.
  auto it = verdicts.find(entry);
  if (it != verdicts.end() && it->second.trunk == trunk &&
      it->second.pattern == pattern && it->second.replacement == replacement)
    return it->second;
  entry_verdict& v = verdicts[entry];
  v.trunk = trunk;
  v.pattern = pattern;
  v.replacement = replacement;
  v.reason = dial_entry_refusal(trunk, pattern, replacement);
  str converted = converts_replacement(trunk)
                      ? dial_replacement_to_regex(replacement)
                      : replacement;
  v.rule = "!" + dial_pattern_to_regex(pattern) + "!" + converted + "!i";
  v.uses.clear();
  for (char c : {'r', 'a', 'x', 'y', 'z'})
    if (converted.find(str('\\', c)) >= 0) v.uses += c;
  if (!v.reason.empty() && log_enabled(log_app, 2)) {
    int plan = dial_plan_entry.get(entry, col_id).to_int();
    str name = dial_plan.get(plan, col_name);
    str preference = dial_plan_entry.get(entry, col_preference);
    log_write(log_app, 2,
              str::format("Dialplan %s: entry %d (preference %s) refused: %s",
                          &name, entry, &preference, &v.reason),
              str::null);
  }
  return v;
}

// The variables of dial_plan_variables that the letters name, for the trunk
// and account (the caller number is the costly one).
void used_variables(regex_variables& variables, const str& uses, int trunk,
                    int account) {
  // Clearing first keeps values of the previous entry's trunk or account from leaking into this
  // rule.
  variables.clear();
  for (int i = 0; i < uses.length(); i++) {
    switch (uses[i]) {
      case 'r': variables['r'] = trunk_host(trunk); break;
      case 'a':
        variables['a'] = trunk_caller_number(account, trunk, false, str());
        break;
      case 'x': variables['x'] = users.get(account, col_param1); break;
      case 'y': variables['y'] = users.get(account, col_param2); break;
      case 'z': variables['z'] = users.get(account, col_param3); break;
    }
  }
}

}  // namespace

bool dial_entry_accepted(int entry) {
  return verdict_of(entry, dial_plan_entry.get(entry, col_trunk),
                    dial_plan_entry.get(entry, col_pattern),
                    dial_plan_entry.get(entry, col_replacement))
      .reason.empty();
}

// Drops the verdicts of deleted rows first, then judges each remaining entry, so that refusals
// show up in the log before a call meets them. Entries with unchanged texts keep their verdict and
// are not logged again.
void check_dial_plan_entries() {
  for (auto it = verdicts.begin(); it != verdicts.end();)
    it = dial_plan_entry.row_exists(it->first) ? std::next(it)
                                               : verdicts.erase(it);
  for (int row : dial_plan_entry.rows(table::all, 0, false))
    dial_entry_accepted(row);
}

void forget_dial_entry_verdicts() { verdicts.clear(); }

dial_plan_match evaluate_dial_plan(int account, const uri& destination,
                                   int required_trunk, int start_preference) {
  dial_plan_match result;
  result.preference = start_preference;
  str user = destination.user();
  str host = destination.host();
  // Longer parts than the probes of dial_entry_refusal are turned away, since the accepted entries
  // were tried only up to these lengths.
  if (user.length() > 64 || host.length() > 255) {
    if (log_enabled(log_app, 5)) {
      str shown = user.left(64);
      log_write(log_app, 5,
                str::format("Dialplan: Destination %s is too long", &shown),
                str::null);
    }
    return result;
  }
  int domain = user_domain(account);
  int plan = plan_of(account, domain);
  if (!plan) {
    if (log_enabled(log_app, 5)) {
      str alias = user_alias_name(account);
      log_write(log_app, 5,
                str::format("No dial plan for user %s available", &alias),
                str::null);
    }
    return result;
  }
  str plan_name = dial_plan.get(plan, col_name);
  str subject = subject_of(destination);
  regex_variables variables;
  for (const plan_entry& e : ordered_entries(plan)) {
    // Resuming skips the whole preference, not just the entry used: with entries at 10, 10 and 20,
    // a start of 10 goes straight to 20. An entry of preference 0 is reached only from a negative
    // start.
    if (e.preference <= start_preference) continue;
    str field = dial_plan_entry.get(e.row, col_trunk);
    const entry_verdict& v =
        verdict_of(e.row, field, dial_plan_entry.get(e.row, col_pattern),
                   dial_plan_entry.get(e.row, col_replacement));
    if (!v.reason.empty()) continue;
    str rule = v.rule;
    if (log_enabled(log_app, 9))
      log_write(
          log_app, 9,
          str::format("Dialplan: Evaluating %s against %s", &rule, &subject),
          str::null);
    // A match on "-" ends the search, so entries behind it cannot let the number through. The
    // result then carries nothing but the starting preference, the same as when no entry matches.
    if (field == field_refuse) {
      used_variables(variables, v.uses, 0, account);
      if (regex_substitute_with(subject, rule, variables).empty()) continue;
      if (log_enabled(log_app, 5))
        log_write(
            log_app, 5,
            str::format("Dialplan %s: %s is not allowed", &plan_name, &subject),
            str::null);
      return result;
    }
    if (field == field_extension) {
      used_variables(variables, v.uses, 0, account);
      str name = regex_substitute_with(subject, rule, variables);
      if (name.empty()) continue;
      if (log_enabled(log_app, 5))
        log_write(log_app, 5,
                  str::format("Dialplan \"%s\": %s goes to extension",
                              &plan_name, &name),
                  str::null);
      // The name is looked up in the caller's own domain and returned bare, without angle
      // brackets, and the preference stays at its starting value. An unknown name does not end the
      // search; the next entry gets its turn.
      if (find_account(domain, name, false)) {
        result.destination = name;
        return result;
      }
      if (log_enabled(log_app, 5)) {
        str dn = domain_name(domain);
        log_write(log_app, 5,
                  str::format("Dialplan \"%s\": %s is not a known user in "
                              "domain %s",
                              &plan_name, &name, &dn),
                  str::null);
      }
      continue;
    }
    if (field == field_local) {
      used_variables(variables, v.uses, 0, account);
      variables.erase('a');
      // There is no trunk to supply a host here, so \r gets a placeholder to complete the URI.
      // Only the user part is read from the result.
      variables['r'] = str("localhost");
      str found = regex_substitute_with(subject, rule, variables);
      if (found.empty()) continue;
      str number = to_global_number(domain, uri(found).user());
      // The number is searched with domain 0 rather than the caller's, and the destination is
      // built with the domain of the account found. An empty number skips the search.
      int owner = number.empty() ? 0 : find_account(0, number, true);
      if (owner) {
        str owner_domain = domain_name(user_domain(owner));
        result.destination =
            str::format("<sip:%s@%s;user=phone>", &number, &owner_domain);
        result.preference = e.preference;
        result.local = true;
        return result;
      }
      if (log_enabled(log_app, 8))
        log_write(log_app, 8,
                  str::format("Dialplan %s: %s not found in the local system",
                              &plan_name, &subject),
                  str::null);
      continue;
    }
    int trunk = field.to_int();
    // The required trunk restricts only entries that name a trunk; "-", "+" and "*" entries were
    // handled above regardless of it. A field that is no positive number is passed over.
    if (trunk <= 0 || (required_trunk && trunk != required_trunk)) continue;
    used_variables(variables, v.uses, trunk, account);
    str found = regex_substitute_with(subject, rule, variables);
    if (found.empty()) continue;
    result.destination = "<" + found + ">";
    result.trunk = trunk;
    // Handing this value back as start_preference makes the next evaluation go on behind this
    // entry, for instance after the trunk has failed.
    result.preference = e.preference;
    if (log_enabled(log_app, 5)) {
      str trunk_name = trunks.get(trunk, col_name);
      log_write(
          log_app, 5,
          str::format("Dialplan %s: Match %s to %s on trunk %s", &plan_name,
                      &subject, &result.destination, &trunk_name),
          str::null);
    }
    return result;
  }
  return result;
}
