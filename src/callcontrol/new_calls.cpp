/*
 * Decides what becomes of an arriving call: first how its sender is authenticated, then whether it
 * is accepted and where it goes. For acceptance, a new_call record is carried through a fixed
 * chain of steps (caller, trunk, called account, limits, row), and later steps rely on fields that
 * earlier ones filled. Until the calls row exists, a failure is answered by Call-ID alone; after
 * that the call belongs to routing or to a takeover of an existing call. The calls and colines
 * tables are the shared state changed here, while trunks, domains and users are read for settings.
 */
#include "callcontrol/new_calls.h"

#include "bus/call_state_messages.h"
#include "bus/dialog_policy_messages.h"
#include "bus/outgoing_dialog_messages.h"
#include "callcontrol/call_ending.h"
#include "callcontrol/call_events.h"
#include "callcontrol/call_joining.h"
#include "callcontrol/calls.h"
#include "callcontrol/co_lines.h"
#include "callcontrol/extension_settings.h"
#include "callcontrol/feature_entries.h"
#include "callcontrol/global_number.h"
#include "callcontrol/registration_queries.h"
#include "callcontrol/routing.h"
#include "callcontrol/shared_lines.h"
#include "callcontrol/unknown_account.h"
#include "callcontrol/voicemail_entries.h"
#include "config/account_lookups.h"
#include "config/global_number.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "foundation/regex.h"
#include "sip/name_addr.h"
#include "sip/status_codes.h"
#include "sip/uri.h"

namespace {

const str reason_unconditional("unconditional");
const str line_type_outgoing("o");

// Writes without testing the level; callers ask log_enabled first, so that the text is not built
// when the level is off.
void log_text(int category, int level, const str& text) {
  log_write(category, level, text, str::null);
}

// Found and trunk: no authentication is asked.
void answer_trunk(const dialog_policy_info& q) {
  send_set_dialog_policy(true, true, q.call_id, str(), str(), str(), str(),
                         str());
}

// No account calls: challenged as an extension would be, with a password
// nobody knows, and taken off any trunk.
void answer_not_found(const dialog_policy_info& q) {
  name_addr from(q.from);  // u refers into it
  const uri& u = from.get_uri();
  // The arguments match those of challenge_extension_caller except for the address list, which is
  // empty here, and the password.
  send_set_dialog_policy(true, false, q.call_id, str(), u.host(), u.user(),
                         unknown_account_password(), str());
}

// A refusal before the leg has a row.
void refuse(const new_call_info& c, int code, const str& reason) {
  send_set_dialog_state(c.call_id, str(), false, false, str(), false, code,
                        reason, str());
}

str uri_user(const str& header) {
  name_addr a(header);
  return a.get_uri().user();
}

// The From or To of a trunk call in the trunk's number format.
str trunk_number_format(const str& header, int trunk, const str& country,
                        const str& area) {
  name_addr a(header);
  uri& u = a.get_uri();
  // An empty col_tel counts as on, since just "false" turns this off. A user parameter already
  // present is kept.
  if (trunks.get(trunk, col_tel) != "false" && !u.has_param(str("user")))
    u.set_param(str("user"), str("phone"));
  // In the same way "noplus" is the one value that leaves the number as it came.
  if (trunks.get(trunk, col_glob) != "noplus") {
    str user = u.user();
    str global = format_global_number(country, area, user);
    if (global != user) u.set_user(global);
  }
  // u refers into a, so the changes made through it are part of the rebuilt text.
  return a.rebuild();
}

// The request URI with its user part in the domain's global form.
str global_request_uri(const str& request_uri, int domain) {
  uri u(request_uri);
  str user = u.user();
  // Both early returns hand back the original text, so the URI is written anew only when its user
  // part really changes.
  if (user.empty()) return request_uri;
  str global = to_global_number(domain, user);
  if (global == user) return request_uri;
  u.set_user(global);
  return u.to_string();
}

int find_by_epid(const str& number) {
  // Stops an empty number from being looked up against accounts whose col_epid is empty.
  if (number.empty()) return 0;
  if (log_enabled(log_sip, 7))
    log_text(log_sip, 7, str::format("Looking for EPID %s", &number));
  return users.find(col_epid, number);
}

// The called account of a trunk call by the trunk's dial_extension entries;
// request_uri becomes the account's URI, or empty when none is found.
int dial_extension(int trunk, const new_call_info& c, str& request_uri,
                   int& called_domain) {
  int domain = trunks.get(trunk, col_domain).to_int();
  bool global = trunks.get(trunk, col_global) == "true";
  bool epid = trunks.get(trunk, col_use_epid) == "true";
  str trunk_name = trunks.get(trunk, col_name);
  str dname = domain_name(domain);
  const str global_text(global ? "global" : "not global");
  bool sips = false;
  str target, epid_number, fallback;
  str entries = trunks.get(trunk, col_dial_extension);
  // Entries are tried in order and the first one that yields a target ends the loop. An entry is
  // either an account name or a substitution made of a delimiter character, pattern, replacement,
  // flags and a fallback account.
  for (int i = 0;; i++) {
    str entry = entries.field(i, ' ');
    if (entry.empty()) break;
    // Anything under 4 characters is taken as a name, because the shortest substitution, such as
    // "!a!b", needs a delimiter, a pattern, a second delimiter and a replacement.
    if (valid_account_name(entry) || entry.length() < 4) {
      target = entry;
      epid_number = entry;
      break;
    }
    // The entry "!5(.*)!40!t!500" has the delimiter "!" and splits into pattern "5(.*)",
    // replacement "40", flags "t" and, in field 3, the fallback "500".
    char delimiter = char(entry[0]);
    str rest = entry.substr(1);
    str pattern = rest.field(0, delimiter);
    str replacement = rest.field(1, delimiter);
    str flags = rest.field(2, delimiter);
    // Without both a pattern and a replacement this is no substitution, so the whole entry is used
    // as the account name.
    if (pattern.empty() || replacement.empty()) {
      target = entry;
      epid_number = entry;
      break;
    }
    if (flags.contains('s')) sips = true;
    // The flag t takes the number from the To header instead of the request URI.
    str number = flags.contains('t') ? uri_user(c.to) : uri(request_uri).user();
    str d(delimiter, 1);
    // The rule is put together again without the fallback: the example above becomes
    // "!5(.*)!40!t!".
    str rule = d + pattern + d + replacement + d + flags + d;
    // Patterns are matched against the domain's global form of the number, while epid_number keeps
    // the number as received. An empty result counts as no match and moves on to the next entry.
    str result = regex_substitute(to_global_number(domain, number), rule);
    if (!result.empty()) {
      target = result;
      epid_number = number;
      fallback = rest.field(3, delimiter);
      break;
    }
  }
  int account = 0;
  // No entry gave a target, which includes an empty column, so the number in the request URI
  // itself has to name the account.
  if (target.empty()) {
    request_uri = global_request_uri(request_uri, domain);
    str number = uri(request_uri).user();
    if (log_enabled(log_sip, 5))
      log_text(log_sip, 5,
               str::format("Trunk %s (%s) sends call to %s in domain %s",
                           &trunk_name, &global_text, &number, &dname));
    // The EPID search uses the user part as received, not the global form made above, and a hit
    // there takes precedence over the account name.
    if (epid) account = find_by_epid(uri(c.uri).user());
    if (!account) account = find_account(domain, number, global);
  } else {
    if (log_enabled(log_sip, 5))
      log_text(
          log_sip, 5,
          str::format("Trunk %s (%s) sends call to account %s in domain %s",
                      &trunk_name, &global_text, &target, &dname));
    if (epid) account = find_by_epid(epid_number);
    if (!account) account = find_account(domain, target, global);
    // A fallback exists only when a substitution matched, so it serves a rule whose result names
    // no account.
    if (!account && !fallback.empty()) {
      if (log_enabled(log_sip, 7))
        log_text(log_sip, 7,
                 str::format("User not found for account %s in domain %s",
                             &target, &dname));
      account = find_account(domain, fallback, global);
    }
  }
  if (!account) {
    // The empty request URI is the sign by which handle_new_call refuses the call as not found.
    request_uri = str();
    if (log_enabled(log_sip, 5))
      log_text(log_sip, 5, str("Trunk call: Could not identify user"));
    return 0;
  }
  // From here on the call is aimed at the account's own URI instead of the number that was
  // dialled.
  uri u(user_sip_uri(account, 0));
  if (sips) u.set_scheme(c_sips);
  request_uri = u.to_string();
  called_domain = user_domain(account);
  return account;
}

// A calling extension's INVITE with Replaces takes over the call it names.
void replaces_takeover(int caller, int row, const new_call_info& c) {
  str replaced = c.replaces;
  // A Replaces value starts with the Call-ID and carries the tags as parameters:
  // "abc@pbx;to-tag=1;from-tag=2" is searched as "abc@pbx".
  int semicolon = replaced.find(str(";"));
  if (semicolon >= 0) replaced = replaced.left(semicolon);
  int target = find_call_by_call_id(col_id, replaced);
  int leg = 0;
  // A call of this type is picked up through the service it is in, named by col_ivr_user. When
  // nothing is picked, leg stays 0 and the new call is rejected below.
  if (target && calls.get(target, col_type) == c_type_acd) {
    int service = calls.get(target, col_ivr_user).to_int();
    int picked =
        call_features.directed_pickup(caller, row, user_alias_name(service));
    if (picked) {
      hangup_referencing_calls(call_get_id(picked));
      pickup_call(row, picked);
      return;
    }
  } else if (target) {
    str state = calls.get(target, col_state);
    // For these two states the leg to replace is the one that refers to the named call through
    // col_reference; for a holding call it is the named call itself. A parked call is picked up
    // directly, and a state not listed leaves leg at 0.
    if (state == c_onhold || state == c_alerting) {
      row_set legs =
          calls.select(col_reference, calls.get(target, col_id), 1, 0, false);
      if (!legs.empty()) leg = *legs.begin();
    } else if (state == c_holding) {
      leg = target;
    } else if (state == c_park) {
      pickup_call(row, target);
      return;
    }
  }
  if (!leg) {
    // The new leg already has a calls row, so it is ended through reject_call with that row and
    // not through refuse.
    reject_call(row, sip_not_found, c_not_available);
    return;
  }
  replace_call(leg, row, true);
  // The new leg is answered by feeding a made-up 200 response with its own Call-ID into the
  // function that also takes the responses from the bus. This comes after replace_call, so the new
  // row has already taken the old leg's place when the answer is handled.
  call_event answered;
  answered.call_id = c.call_id;
  answered.code = 200;
  answered.explanation = c_ok;
  handle_call_response(answered);
}

}  // namespace

void challenge_extension_caller(int account, const dialog_policy_info& q) {
  name_addr from(q.from);
  const uri& u = from.get_uri();
  send_set_dialog_policy(
      true, false, q.call_id, get_extension_setting(account, col_auth_adr),
      u.host(), u.user(), get_extension_setting(account, col_password), str());
}

void check_call_authentication(const dialog_policy_info& q) {
  int account = 0, domain = 0;
  // A true result with account still 0 is treated like a caller that was not found.
  if (find_account_by_uri(q.from, account, domain) && account) {
    // The loopback mark is text, so it is compared before the trusted test below converts q.trunk
    // to a row number.
    if (q.trunk == c_trunk_loopback) {
      if (log_enabled(log_app, 7))
        log_text(log_app, 7,
                 str("No authentication of user because call comes from "
                     "loopback trunk"));
      answer_trunk(q);
      return;
    }
    if (!q.trunk.empty() &&
        trunks.get(q.trunk.to_int(), col_trusted) == "true") {
      if (log_enabled(log_app, 7))
        log_text(log_app, 7,
                 str("No authentication of user because call comes from "
                     "trusted trunk"));
      answer_trunk(q);
      return;
    }
    if (users.get(account, col_type) == t_extensions)
      challenge_extension_caller(account, q);
    else
      answer_not_found(q);
    return;
  }
  if (q.trunk.empty())
    answer_not_found(q);
  else
    answer_trunk(q);
}

void send_trunk_credentials(const str& call_id, const str& trunk) {
  // Also covers the loopback mark "lo", which has no row to take credentials from.
  if (!trunk.is_number() || trunk.to_int() <= 0) return;
  int row = trunk.to_int();
  str user = trunks.get(row, col_reg_user);
  if (user.empty()) user = trunks.get(row, col_reg_account);
  send_set_dialog_credentials(call_id, user, trunks.get(row, col_reg_pass));
}

bool check_call_limits(int domain, int additional) {
  str system_max = get_setting(setting_max_calls);
  int count = count_primary_calls();
  // With a maximum of 10 and 9 calls running, one more makes 10 and is allowed, while two make 11
  // and are refused. An empty maximum means no limit.
  if (!system_max.empty() && count + additional > system_max.to_int()) {
    if (log_enabled(log_general, 7))
      log_text(log_general, 7,
               str::format("System has already %d calls, rejecting additional "
                           "%d calls because of maximum %s",
                           count, additional, &system_max));
    return false;
  }
  str domain_max = domains.get(domain, col_max_calls);
  if (!domain_max.empty()) {
    int in_domain = count_primary_calls_in_domain(domain);
    if (in_domain + additional > domain_max.to_int()) {
      if (log_enabled(log_general, 7)) {
        str name = domain_name(domain);
        log_text(log_general, 7,
                 str::format("Domain %s has already %d calls, rejecting "
                             "additional %d calls because of maximum %s",
                             &name, in_domain, additional, &domain_max));
      }
      return false;
    }
  }
  return true;
}

bool is_emergency_number(int domain, const str& number) {
  str list = domains.get(domain, col_e911);
  for (int i = 0;; i++) {
    str entry = list.field(i, ' ');
    // The end of the list is tested before the comparison, so an empty column matches nothing and
    // an empty number is no emergency number.
    if (entry.empty()) return false;
    if (entry == number) return true;
  }
}

namespace {

// What is learned about a new call before its row exists.
struct new_call {
  // In these row numbers 0 means none: no account found, no trunk, no CO line to seize.
  int caller = 0, caller_domain = 0;
  int trunk = 0;
  int called = 0, called_domain = 0;
  // These start as the received From and To, are rewritten by the steps below, and end up in the
  // calls row.
  str stored_from, stored_to;
  str request_uri;
  str diversion_reason, cmc;
  int line = 0;
  int call_domain = 0;
};

// The caller, by Identity before From; only extensions call as themselves,
// and a hot-desking extension calls as the desk it sits at.
void find_caller(const new_call_info& c, new_call& n) {
  find_account_by_uri(c.identity.empty() ? c.from : c.identity, n.caller,
                      n.caller_domain);
  if (n.caller && users.get(n.caller, col_type) != t_extensions) {
    if (log_enabled(log_app, 4)) {
      str alias = user_alias_name(n.caller);
      log_text(log_app, 4,
               str::format("Call from account %s: Not an extension", &alias));
    }
    // Just the account is cleared; caller_domain keeps the domain the address was found in, and
    // find_called still uses it for its emergency test.
    n.caller = 0;
  }
  str caller_name = user_alias_name(n.caller);
  if (!n.caller || caller_name.empty()) return;
  int desk = extension_by_cfr(n.caller_domain, caller_name);
  if (!desk) return;
  name_addr to(c.to);
  str to_user = to.get_uri().user();
  int to_domain = find_domain(to.get_uri().host());
  // An emergency number counts only when the To host belongs to the caller's own domain, because
  // the list is that domain's.
  bool emergency = to_domain == n.caller_domain &&
                   is_emergency_number(n.caller_domain, to_user);
  // Two kinds of call keep the caller's own account: emergency calls, and calls to the code in
  // col_code_cfr. Any other destination makes the desk the caller, and the later steps then use
  // the desk's settings and limits.
  if (!emergency && to_user != domains.get(to_domain, col_code_cfr)) {
    if (log_enabled(log_app, 8)) {
      str alias = user_alias_name(n.caller);
      log_text(log_app, 8,
               str::format("Calling from Hot Desking extension %s", &alias));
    }
    n.caller = desk;
  }
}

// A known caller's own address, or the trunk's number format; false when
// the call has neither caller nor trunk and was refused.
bool apply_caller_or_trunk(const new_call_info& c, new_call& n) {
  if (n.caller) {
    // A known caller overrides the trunk. With trunk at 0, the later steps allocate no CO line and
    // do not run dial_extension.
    n.trunk = 0;
    n.stored_from = user_name_addr(n.caller, c.from);
    return true;
  }
  if (!n.trunk) {
    if (log_enabled(log_general, 5))
      log_text(log_general, 5,
               str("Received incoming call without trunk information and "
                   "user has not been found"));
    refuse(c, sip_not_found, c_not_found);
    return false;
  }
  int trunk_domain = trunks.get(n.trunk, col_domain).to_int();
  str country = domains.get(trunk_domain, col_country_code);
  str area = domains.get(trunk_domain, col_area_code);
  // One leading zero of the area code is cut, so "030" becomes "30", because the global form of a
  // number goes without it.
  if (!area.empty() && area[0] == '0') area = area.substr(1);
  str glob = trunks.get(n.trunk, col_glob);
  // Both styles fix the country code to 1 and drop the domain's area code.
  if (glob == "nanpa" || glob == "nanpa2") {
    country = str("1");
    area = str();
  }
  n.stored_from = trunk_number_format(n.stored_from, n.trunk, country, area);
  n.stored_to = trunk_number_format(n.stored_to, n.trunk, country, area);
  send_trunk_credentials(c.call_id, c.trunk);
  str from_user = trunks.get(n.trunk, col_from_user);
  if (!from_user.empty()) {
    if (log_enabled(log_trunk, 8))
      log_text(log_trunk, 8,
               str::format("Trunk: Changing the user to %s", &from_user));
    // The trunk can name a local account as the caller. When it is found, the call takes its
    // domain, limits and codecs from that account and skips dial_extension, but n.trunk stays set,
    // so a CO line of the trunk is still allocated.
    n.caller = find_account(trunk_domain, from_user, false);
    n.diversion_reason = reason_unconditional;
  }
  return true;
}

// The called account, unless it is an emergency number of the caller; then
// names and global numbers, and the DID mapping of a trunk call.
void find_called(const new_call_info& c, new_call& n) {
  find_account_by_uri(n.stored_to, n.called, n.called_domain);
  // An emergency number wins over an account with the same name. With called cleared, the number
  // is treated as one dialled by the caller and not as that account.
  if (n.called && n.caller_domain &&
      !domains.get(n.caller_domain, col_e911).empty()) {
    str to_user = uri_user(n.stored_to);
    if (is_emergency_number(n.caller_domain, to_user)) {
      if (log_enabled(log_app, 3))
        log_text(log_app, 3,
                 str::format("Calling user %s conflicts with emergency number",
                             &to_user));
      n.called = 0;
    }
  }
  n.request_uri = c.uri;
  // The branches differ in whose address book and number rules apply: those of the called account
  // when it is known, else those of the caller.
  if (n.called) {
    n.stored_to = user_name_addr(n.called, n.stored_to);
    n.stored_from = addressbook_caller_name(n.stored_from, n.called_domain,
                                            n.called, n.cmc);
    n.request_uri = global_request_uri(n.request_uri, n.called_domain);
  } else if (n.caller) {
    n.stored_to =
        addressbook_caller_name(n.stored_to, n.caller_domain, n.caller, n.cmc);
    n.request_uri = global_request_uri(n.request_uri, n.caller_domain);
  }
  // This runs last and replaces the account that To may have named: for a call with a trunk and no
  // caller, the trunk's own entries decide the destination.
  if (!n.caller && n.trunk)
    n.called = dial_extension(n.trunk, c, n.request_uri, n.called_domain);
}

// The system's, the domain's and the extension's call limits; an emergency
// call from an extension passes them. False when the call was refused.
bool check_new_call_limits(const new_call_info& c, const new_call& n) {
  // Without a caller the test is false at once, so a trunk call does not pass the limits this way.
  // The number is taken from the request URI as find_called left it.
  bool emergency = n.caller && is_emergency_call(user_domain(n.caller),
                                                 uri(n.request_uri).user());
  if (emergency) return true;
  if (!check_call_limits(n.call_domain, 1)) {
    if (log_enabled(log_general, 2)) {
      str name = domain_name(n.call_domain);
      log_text(log_general, 2,
               str::format("Call Reject: Too many calls (domain %s)", &name));
    }
    refuse(c, sip_service_unavailable, c_service_unavailable);
    return false;
  }
  if (!extension_has_free_line(n.caller, false)) {
    if (log_enabled(log_app, 5)) {
      str alias = user_alias_name(n.caller);
      log_text(
          log_app, 5,
          str::format("Call Reject: Too many calls for extension %s", &alias));
    }
    refuse(c, sip_service_unavailable, c_service_unavailable);
    return false;
  }
  return true;
}

// The call's row with its caller or trunk, codecs and marks; 0 when no row
// could be made.
int create_call_row(const new_call_info& c, const new_call& n, bool secure) {
  int row = call_create(c.call_id, n.stored_from, n.stored_to, secure, str());
  if (!row) return 0;
  // Either col_extension or col_trunk is written, not both. call_incoming_trunk and
  // note_trunk_to_trunk later read col_trunk to learn whether the call came in over a trunk.
  if (n.caller) {
    calls.set(row, col_extension, str(n.caller, 1), false, false);
    calls.set(row, col_lang,
              account_audio_language(n.caller, user_domain(n.caller)), false,
              false);
    send_set_codecs(c.call_id, get_extension_setting(n.caller, col_codecs),
                    get_setting(setting_codec_lock) == "true");
  } else {
    calls.set(row, col_trunk, str(n.trunk, 1), false, false);
    // The defaults of the lock differ: an extension's codecs are locked only when the system
    // setting is "true", a trunk's unless its column is "false", so an empty column locks them.
    send_set_codecs(c.call_id, trunks.get(n.trunk, col_codecs),
                    trunks.get(n.trunk, col_codec_lock) != "false");
  }
  calls.set(row, col_domain, str(n.call_domain, 1), false, false);
  if (!c.id.empty()) calls.set(row, col_reg, c.id, false, false);
  if (c.privacy) calls.set(row, col_clip, str("true"), false, false);
  if (!n.cmc.empty()) calls.set(row, col_cmc, n.cmc, false, false);
  calls.set(row, col_source, c.transport, false, false);
  // Takes c.trunk, because n.trunk is 0 once a caller was found. call_may_use_trunk reads this
  // mark when the call wants to leave through a trunk.
  if (c.trunk_by_domain)
    calls.set(row, col_trunk_by_domain, c.trunk, false, false);
  if (!n.diversion_reason.empty())
    voicemail_calls.set_diversion(row, n.caller, reason_unconditional);
  return row;
}

// The CO line of the trunk, or the lines the caller seized before dialling.
void attach_co_lines(const new_call& n, int row) {
  // A line allocated from the trunk comes first; lines seized by the caller are not looked at
  // then.
  if (n.line) {
    co_line_seize(n.line, row);
    return;
  }
  if (!n.caller) return;
  for (int seized :
       colines.select(col_user, str(n.caller, 1), table::all, 0, false)) {
    // A line that already has a call is in use and stays as it is.
    if (!colines.get(seized, col_call).empty()) continue;
    // The line's trunk is noted in col_tp before the line is given up. extcall::start passes that
    // column to the dial plan as a restriction, which ties the call to the line the caller chose.
    // With several free lines seized, the last one visited decides.
    calls.set(row, col_tp, colines.get(seized, col_trunk), false, false);
    release_line(seized);
  }
}

}  // namespace

void handle_new_call(const new_call_info& c) {
  new_call n;
  n.trunk = c.trunk.to_int();
  n.stored_from = c.from;
  n.stored_to = c.to;
  // Must run before the choice between caller and trunk, because it can clear the caller or
  // exchange it for a desk.
  find_caller(c, n);
  if (!apply_caller_or_trunk(c, n)) return;
  find_called(c, n);
  if (n.request_uri.empty()) {
    refuse(c, sip_not_found, c_not_found);
    return;
  }
  // Read after find_called, since dial_extension may have switched the scheme to sips.
  bool secure = uri(n.request_uri).scheme() == c_sips;
  // The chosen line is kept in n.line, as there is no row yet to seize it for; attach_co_lines
  // does that later.
  if (n.trunk && !co_line_allocate(n.trunk, line_type_outgoing, n.line, 0)) {
    refuse(c, sip_server_internal_error, c_line_unavailable);
    return;
  }
  // The caller's domain comes first, so a call between two domains counts against the limits of
  // the domain that places it. The trunk's domain is used when neither account is known.
  n.call_domain = n.caller   ? user_domain(n.caller)
                  : n.called ? user_domain(n.called)
                             : trunks.get(n.trunk, col_domain).to_int();
  if (!n.call_domain) {
    if (log_enabled(log_sip, 2))
      log_text(log_sip, 2, str("Call Reject: Could identify call domain"));
    refuse(c, sip_not_found, c_not_found);
    return;
  }
  if (!check_new_call_limits(c, n)) return;
  int row = create_call_row(c, n, secure);
  if (!row) {
    refuse(c, sip_service_unavailable, c_service_unavailable);
    return;
  }
  attach_co_lines(n, row);
  // Replaces is followed only for a caller with an account; without one the header is passed over
  // and the call is routed like any other.
  if (c.replaces.empty() || !n.caller)
    route_call(n.caller, row, n.request_uri, n.stored_to);
  else
    replaces_takeover(n.caller, row, c);
}
