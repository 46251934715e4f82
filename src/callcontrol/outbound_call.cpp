// Placing an outgoing leg for a caller by the dial plan: over a trunk
// (rate and credit, CO line, identity and privacy, credentials, codecs),
// through the system itself (the loopback trunk), to a local extension, or
// to call routing for another local account.
#include "bus/outgoing_dialog_messages.h"
#include "callcontrol/co_lines.h"
#include "callcontrol/dial_plan.h"
#include "callcontrol/extcall.h"
#include "callcontrol/global_number.h"
#include "callcontrol/record_entries.h"
#include "callcontrol/registration_queries.h"
#include "callcontrol/ring_extension.h"
#include "callcontrol/routing.h"
#include "callcontrol/trunk_numbers.h"
#include "config/account_lookups.h"
#include "config/global_number.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "sip/call_id.h"
#include "sip/name_addr.h"
#include "sip/status_codes.h"

namespace {

const str scheme_sip("sip");
const str scheme_sips("sips");
const str outgoing_line_excluded("i");
const str emergency_priority("911");
const str default_rate_period("60");
const str loopback_proxy("sip:loopback");
// A calls row marks the loopback trunk with this text, while send_start_dialog is given the
// element "0" in place of a row number.
const str loopback_trunk_row("lo");
const str loopback_trunk_element("0");
const str loopback_privacy("rfc3325");

// Tests the level itself, so callers need no check of their own.
void note(int category, int level, const str& text) {
  if (log_enabled(category, level)) log_write(category, level, text, str::null);
}

// Whether the caller's identity is withheld on the new leg.
bool identity_withheld(int row, int account, int domain, const str& dialled) {
  // The order decides. Privacy asked for on the call itself wins, even for an emergency number;
  // then a calling card's own setting counts; the service accounts below do not withhold; and an
  // emergency number is exempt just from the extension setting in the last line.
  if (calls.get(row, col_clip) == str::t) return true;
  str type = users.get(account, col_type);
  if (type == t_callingcards)
    return callingcards.get(users.get(account, col_id).to_int(),
                            col_block_cid) == str::t;
  if (type == t_hunts || type == t_attendants || type == t_ivrnodes ||
      type == t_acds)
    return false;
  if (is_emergency_call(domain, dialled)) return false;
  return get_extension_setting(account, col_block_cid) == str::t;
}

// The calling leg's values every new leg uses.
struct calling_leg {
  int row;
  int domain;
  // The id is given to each new leg as its reference to the calling leg.
  str id, from, diversion;
  bool secure;
};

// All three stay empty for a trunk without rates. A non-empty period is therefore the mark of a
// charged leg.
struct rate_terms {
  str price, period, upfront;
};

// The rate of a trunk with rates; false (result 2 or 3 in result) when the
// call may not go out.
bool check_rate(int trunk, int account, const str& dialled,
                const str& destination, rate_terms& terms, int& result) {
  // Leaves terms empty and result as the caller set it.
  if (!call_records.rates_enabled(trunk)) return true;
  str trunk_name = trunks.get(trunk, col_name);
  int rate = call_records.rate_lookup(trunk, dialled);
  if (!rate) {
    note(log_app, 5,
         str::format("No rate found for destination %s on trunk %s",
                     &destination, &trunk_name));
    result = extcall_no_rate;
    return false;
  }
  terms.upfront = rates.get(rate, col_upfront);
  terms.period = rates.get(rate, col_period);
  // The default keeps the period from being empty on a charged leg, which start_trunk_leg relies
  // on when it decides whether to reserve credit.
  if (terms.period.empty()) terms.period = default_rate_period;
  terms.price = rates.get(rate, col_price);
  // The credit must cover the upfront amount and the price once: with 0.10 upfront and a price of
  // 0.05 that is 0.15. start_trunk_leg reserves the same sum.
  if (!call_records.credit_sufficient(
          account, call_records.decimal_add(terms.upfront, terms.price))) {
    str alias = user_alias_name(account);
    note(log_app, 5,
         str::format("Extension %s has not enough credit for destination %s "
                     "on trunk %s",
                     &alias, &destination, &trunk_name));
    result = extcall_no_credit;
    return false;
  }
  return true;
}

void start_trunk_leg(const calling_leg& c, int trunk, int account,
                     const str& dialled, const str& destination,
                     const str& confirm_key, const rate_terms& terms,
                     int line) {
  // The key is the Call-ID of the new leg. It goes into the start command, the calls row and the
  // credit reservation, which ties the three together.
  str key = make_call_id();
  bool hide = identity_withheld(c.row, account, c.domain, dialled);
  if (calls.get(c.row, col_extension).empty() || !c.diversion.empty())
    note(log_sip, 5,
         str::format("Using %s as redirect source address", &c.from));
  trunk_request req = trunk_request_uri(trunk, account, name_addr(c.from),
                                        name_addr(destination));
  bool emergency = calls.get(c.row, col_priority) == emergency_priority;
  // From is the one address presented with the emergency flag; To and the identity are passed
  // false even on an emergency call.
  str from = trunk_presented_address(c.domain, trunk, emergency, req.from);
  str to = trunk_presented_address(c.domain, trunk, false, req.to);
  str identity = trunk_presented_address(c.domain, trunk, false, req.identity);
  uri request_uri(req.request_uri);
  // The global form is the common starting point from which normalise_number makes the trunk's own
  // number style.
  str global = to_global_number(c.domain, request_uri.user());
  str styled = normalise_number(trunk, global);
  if (styled != global) request_uri.set_user(styled);
  bool secure = c.secure && trunks.get(trunk, col_trusted) != str::t;
  str username = trunks.get(trunk, col_reg_user);
  // The same choice of user name as in send_trunk_credentials.
  if (username.empty()) username = trunks.get(trunk, col_reg_account);
  bool redirect = trunks.get(trunk, col_redirect) == str::t;
  send_start_dialog(key, request_uri.to_string(), from, to, req.outbound_proxy,
                    str::null, identity, hide, trunks.get(trunk, col_privacy),
                    c.diversion, str(trunk, 1), str::null, c.id, secure,
                    username, trunks.get(trunk, col_reg_pass), str::null,
                    redirect, trunks.get(trunk, col_codecs),
                    trunks.get(trunk, col_codec_lock) != str::f,
                    !confirm_key.empty());
  int leg = call_create(key, from, to, secure, c.id);
  // Without a row there is nothing to charge or to seize a line for, so the rest is skipped.
  if (!leg) return;
  calls.set(leg, col_trunk, str(trunk, 1), false, false);
  calls.set(leg, col_rc, str(account, 1), false, false);
  calls.set(leg, col_rp, terms.price, false, false);
  calls.set(leg, col_rd, terms.period, false, false);
  calls.set(leg, col_cost, terms.upfront, false, false);
  calls.set(leg, col_rf, dialled, false, false);
  // A charged leg holds its first amount until it is answered or ends.
  if (!terms.period.empty())
    call_records.credit_reserve(
        account, key, c.id,
        call_records.decimal_add(terms.upfront, terms.price));
  // These columns keep the calling leg's id and the number in its local form, not the form
  // rewritten for the trunk.
  calls.set(leg, col_cdr_callid, c.id, false, false);
  calls.set(leg, col_cdr_dest, dialled, false, false);
  calls.set(leg, col_consym, confirm_key, false, false);
  calls.set(leg, col_domain, str(c.domain, 1), true, false);
  if (redirect) {
    str alias = user_alias_name(account);
    note(log_app, 5,
         str::format("Charge user %s for redirecting calls", &alias));
  }
  // A line of 0 means there is none to seize. This has to wait for the row, since the line is
  // bound to the leg.
  if (line) co_line_seize(line, leg);
}

void start_loopback_leg(const calling_leg& c, int account, const str& dialled,
                        const str& destination, const str& confirm_key) {
  str key = make_call_id();
  bool hide = identity_withheld(c.row, account, c.domain, dialled);
  str request_uri = name_addr(destination).get_uri().to_string();
  // The call is sent back to this system, where check_call_authentication accepts a known account
  // from the loopback trunk without a challenge. The account's own address is passed as identity,
  // separate from the From of the calling leg, which stays unchanged. Credentials and codecs are
  // left empty.
  send_start_dialog(key, request_uri, c.from, destination, loopback_proxy,
                    str::null, user_name_addr(account, str::null), hide,
                    loopback_privacy, c.diversion, loopback_trunk_element,
                    str::null, c.id, c.secure, str::null, str::null, str::null,
                    false, str::null, false, !confirm_key.empty());
  int leg = call_create(key, c.from, destination, c.secure, c.id);
  if (!leg) return;
  calls.set(leg, col_trunk, loopback_trunk_row, false, false);
  calls.set(leg, col_cdr_callid, c.id, false, false);
  calls.set(leg, col_cdr_dest, dialled, false, false);
  calls.set(leg, col_consym, confirm_key, false, false);
  calls.set(leg, col_domain, str(c.domain, 1), true, false);
}

int start_local(const calling_leg& c, int account, const str& destination,
                const str& confirm_key) {
  int target = find_account(c.domain, destination, false);
  if (!target) {
    str dn = domain_name(c.domain);
    note(log_app, 5,
         str::format("Dialplan: %s is no account of domain %s", &destination,
                     &dn));
    return extcall_no_destination;
  }
  if (is_extension_account(target)) {
    // The phones are those of the account cfr_target names, which may differ from the target,
    // while the free-line test below looks at the target itself.
    std::set<int> phones = user_registrations(cfr_target(target), str());
    if (phones.empty() || !extension_has_free_line(target, false)) {
      note(log_app, 5,
           str::format("Could not start call to extension %s because there "
                       "is no registration or the extension is busy",
                       &destination));
      return extcall_no_line;
    }
    call_extension(phones, c.row, c.id, c.from, calls.get(c.row, col_to),
                   account, target, c.secure, str::null, str::null,
                   !confirm_key.empty());
    return extcall_started;
  }
  // An account that is no extension gets no leg here: the calling row itself goes back to routing,
  // hence the separate result.
  route_call(account, c.row, make_sip_uri(destination, c.domain).to_string(),
             str::null);
  return extcall_routed;
}

// A call that came in from a trunk and now leaves through one (forwarded,
// transferred or dialled on): worth a line at the default level.
void note_trunk_to_trunk(int row, int trunk, const str& destination) {
  int primary = call_find_primary(row);
  str from_trunk = calls.get(primary, col_trunk);
  // The loopback mark must be sorted out before the conversion to a row number below, as it names
  // no row in trunks.
  if (from_trunk.empty() || from_trunk == loopback_trunk_row) return;
  str id = calls.get(primary, col_id);
  str in_name = trunks.get(from_trunk.to_int(), col_name);
  str out_name = trunks.get(trunk, col_name);
  note(log_app, 5,
       str::format("Call %s from trunk %s goes out to %s on trunk %s", &id,
                   &in_name, &destination, &out_name));
}

}  // namespace

int call_incoming_trunk(int row) {
  int primary = call_find_primary(row);
  // The mark is looked for first, on the row and then on its primary, because a call taken as an
  // extension's has no col_trunk from create_call_row even if a trunk brought it in.
  for (int r : {row, primary}) {
    str by_domain = calls.get(r, col_trunk_by_domain);
    if (!by_domain.empty()) return by_domain.to_int();
  }
  str from_trunk = calls.get(primary, col_trunk);
  if (from_trunk.empty() || from_trunk == loopback_trunk_row) return 0;
  return from_trunk.to_int();
}

bool call_may_use_trunk(int row, const str& destination) {
  int primary = call_find_primary(row);
  // A mark on either row is enough to refuse. The order merely settles which of the two the log
  // line names.
  int marked = !calls.get(row, col_trunk_by_domain).empty()       ? row
               : !calls.get(primary, col_trunk_by_domain).empty() ? primary
                                                                  : 0;
  if (!marked) return true;
  str id = calls.get(marked, col_id);
  str trunk =
      trunks.get(calls.get(marked, col_trunk_by_domain).to_int(), col_name);
  note(log_app, 3,
       str::format("Call %s from trunk %s by its domain alone: %s refused", &id,
                   &trunk, &destination));
  return false;
}

int extcall::start(int row, int account, const str& destination,
                   const str& confirm_key, int start_preference,
                   int& matched_preference) {
  note(log_app, 9,
       str::format("Extcall: Placing call %d of account %d to %s", row, account,
                   &destination));
  matched_preference = start_preference;
  calling_leg c;
  c.row = row;
  c.domain = calls.get(row, col_domain).to_int();
  c.id = calls.get(row, col_id);
  c.from = calls.get(row, col_from);
  c.diversion = calls.get(row, col_diversion);
  c.secure = calls.get(row, col_secure) == str::t;

  uri target(destination);
  str dialled;
  // The destination may be a full URI or a bare number. "sip:100@host" keeps its host and has just
  // the user part made local, while "100" is given the call's own domain. Either way dialled and
  // the user part of target agree.
  if (target.scheme() == scheme_sip || target.scheme() == scheme_sips) {
    dialled = to_local_number(c.domain, target.user());
    target.set_user(dialled);
  } else {
    dialled = to_local_number(c.domain, destination);
    target = make_sip_uri(dialled, c.domain);
  }
  // Filled by attach_co_lines with the trunk of a line the caller had seized.
  int restriction = calls.get(row, col_tp).to_int();
  dial_plan_match m =
      evaluate_dial_plan(account, target, restriction, start_preference);
  matched_preference = m.preference;

  // A match without a destination, or one whose trunk row no longer exists, falls through to the
  // tests for local and empty destinations.
  if (m.trunk && !m.destination.empty() && trunks.row_exists(m.trunk)) {
    // Permission, rate, credit and line are settled before anything is sent, so a failure in one
    // of them leaves no leg behind.
    if (!call_may_use_trunk(row, dialled)) return extcall_forbidden;
    rate_terms terms;
    int result = extcall_started;
    if (!check_rate(m.trunk, account, dialled, m.destination, terms, result))
      return result;
    int line = 0;
    if (!co_line_allocate(m.trunk, outgoing_line_excluded, line, account)) {
      // When failover is not allowed for this error, the missing line ends the attempt.
      if (!trunk_failover_allowed(m.trunk, sip_server_internal_error))
        return extcall_no_line;
      // The retry starts from the preference just matched and repeats the whole check, as another
      // trunk can have other rates and lines. matched_preference then holds the preference of the
      // last attempt.
      return start(row, account, destination, confirm_key, m.preference,
                   matched_preference);
    }
    note_trunk_to_trunk(row, m.trunk, dialled);
    start_trunk_leg(c, m.trunk, account, dialled, m.destination, confirm_key,
                    terms, line);
    return extcall_started;
  }
  // Tested after the trunk, so a usable trunk match wins over the loopback.
  if (m.local) {
    start_loopback_leg(c, account, dialled, m.destination, confirm_key);
    return extcall_started;
  }
  if (m.destination.empty()) return extcall_no_destination;
  return start_local(c, account, m.destination, confirm_key);
}
