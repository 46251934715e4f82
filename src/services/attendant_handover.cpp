// Handing an attendant call to the dialled account: the service of the
// account's type, or for an extension its forwarding, do-not-disturb,
// registration, line, address-book and anonymous-caller rules, the
// no-answer timers and one leg per registration; and the call to an
// extension's cell phone.
#include <climits>
#include <set>

#include "bus/dialog_timer_messages.h"
#include "callcontrol/call_service.h"
#include "callcontrol/calls.h"
#include "callcontrol/extcall.h"
#include "callcontrol/extension_settings.h"
#include "callcontrol/mailbox_prefix.h"
#include "callcontrol/registration_queries.h"
#include "callcontrol/ring_extension.h"
#include "config/account_lookups.h"
#include "config/global_number.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "features/acd.h"
#include "features/feature_calls.h"
#include "features/group_calls.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "provisioning/ringtones.h"
#include "services/attendant.h"
#include "services/attendant_state_names.h"
#include "services/cell_phone.h"
#include "services/conference.h"
#include "services/dialog_timers.h"
#include "services/do_not_disturb.h"
#include "services/ivr_node.h"
#include "services/unknown_destination.h"
#include "sip/name_addr.h"

namespace {

void note(int level, const str& text) {
  if (log_enabled(log_app, level)) log_write(log_app, level, text, str::null);
}

// The global form of the user part of an address header value.
str caller_number(int domain, const str& address) {
  return to_global_number(domain, name_addr(address).get_uri().user());
}

}  // namespace

// The checks run in order of precedence, and each one that applies ends the method: service
// accounts, the caller's own mailbox, do not disturb, forwarding, reachability, free line, black
// list and the anonymous rule. Only a call that passes them all rings.
void attendant::transfer_to_account() {
  disable_fax_detection();
  // Digits that were complete but matched no account, or were excluded, arrive here with target 0.
  if (!target) {
    set_state(aa_state_not_existing);
    return;
  }
  if (!row) return;

  // The first extension of the call's own domain that was tried keeps its
  // place; the redirect mark below names it.
  int first_tried = calls.get(row, col_oext).to_int();
  if (!first_tried &&
      user_domain(target) == calls.get(row, col_domain).to_int()) {
    str alias = user_alias_name(target);
    note(7, str::format("Attendant: Calling extension %s", &alias));
    calls.set(row, col_oext, str(target, 1), true, false);
  }

  str type = users.get(target, col_type);
  if (type != t_extensions) {
    hand_to_service(type);
    return;
  }

  calls.set(row, col_picture, get_extension_setting(target, col_picture), false,
            false);
  int caller_extension = calls.get(row, col_extension).to_int();
  // A caller who dials their own extension gets its mailbox unless the domain setting is "f".
  // Outside callers have extension 0 and cannot match, since target is not 0 here.
  if (domains.get(domain, col_mailbox_call) != str::f &&
      target == caller_extension) {
    to_mailbox(str("unconditional"));
    return;
  }
  if (domain_rewrites_to(domain))
    calls.set(row, col_to, user_name_addr(target, str::null), true, false);

  // Tested before forwarding, so an extension on do not disturb does not forward through col_cfa.
  if (account_is_dnd(target, caller_extension)) {
    on_unavailable();
    return;
  }
  str cfa = forward_target(col_cfa);
  // A forwarding that leads back to the caller is passed over, and the call goes on to ring the
  // extension.
  if (!cfa.empty() && !is_caller_extension(cfa)) {
    redirect(cfa);
    return;
  }

  str cell, cell_time;
  bool cell_allowed = cell_phone_allowed(
      row, domain, target, users.get(target, col_id).to_int(), cell, cell_time);
  bool cell_call = cell_allowed && !cell.empty() && !cell_time.empty();
  std::set<int> phones = user_registrations(cfr_target(target), str());
  if (phones.empty()) {
    // This forwarding counts only when no phone is registered, and it then goes ahead of the cell
    // phone.
    str cfd = forward_target(col_cfd);
    if (!cfd.empty() && !is_caller_extension(cfd)) {
      redirect(cfd);
      return;
    }
    if (!cell_allowed) {
      on_unavailable();
      return;
    }
  }
  if (!extension_has_free_line(target, false)) {
    on_busy();
    return;
  }

  // The caller as this extension's address book knows it.
  str from = calls.get(row, col_from);
  str cmc;
  str known_from = addressbook_caller_name(from, domain, target, cmc);
  if (known_from != from) calls.set(row, col_from, known_from, true, false);
  if (!cmc.empty()) calls.set(row, col_cmc, cmc, true, false);

  str number = caller_number(domain, known_from);
  str list = adrbook_type(target, number, 0);
  if (list == c_white) {
    note(7, str::format("Caller %s is on white list", &number));
  } else if (list == c_black) {
    note(7, str::format("Caller %s is on black list", &number));
    set_state(aa_state_blocked);
    return;
  }
  // When the rule does not take over the call, apply_anonymous_rule returns false and ringing goes
  // on.
  if (is_anonymous_caller(number) && apply_anonymous_rule(known_from)) return;

  int cell_seconds = cell_time.to_int();
  // The timers are armed before any leg is started, so they cover the whole time of ringing.
  arm_ring_timers(cell_call, !phones.empty(), cell_seconds);

  // The two are about to be connected, so a callback still booked between them has no more
  // purpose.
  if (caller_extension) delete_auto_callbacks_between(target, caller_extension);
  call_set_state(row, c_alerting, false);

  // A call that an earlier extension passed on shows that extension.
  str shown_from = known_from;
  // first_tried was read before col_oext was written above, so the first extension rings without
  // the mark. If that was alias "40" and the caller is "Ann", the next extension shows "Ann R:40";
  // a caller without a display name is shown by the user part.
  if (first_tried) {
    name_addr address(known_from);
    str name = address.display_name();
    if (name.empty()) name = address.get_uri().user();
    str first_alias = user_alias_name(first_tried);
    address.set_display_name(str::format("%s R:%s", &name, &first_alias));
    shown_from = address.rebuild();
  }
  if (!is_unknown_destination(known_from))
    set_extension_setting(target, col_call_return, known_from);

  ring_registrations(phones, shown_from, false);
  if (cell_call && (phones.empty() || cell_seconds == 0)) call_cell(cell);
  // A cell call that was routed away has cleared row, and the call no longer belongs to this
  // object.
  if (!row) return;
  set_state(aa_state_noise);
}

// Arms the timers that end or widen the ringing. With mailbox time 20, no-answer time 15 and a
// no-answer forwarding set, "mailbox" runs at 20 and "extension" at 15. Without the forwarding
// only "mailbox" runs, and without a mailbox time as well only "noanswer" at 15.
void attendant::arm_ring_timers(bool cell_call, bool has_phones,
                                int cell_seconds) {
  int mailbox_timeout = account_mailbox_timeout(target);
  bool has_cfn = !forward_target(col_cfn).empty();
  int forward_timeout = has_cfn ? account_cfn_timeout(target) : no_call_timeout;
  // The same account timeout serves either forwarding or plain no answer, so at most one of the
  // two values is set.
  int noanswer_timeout =
      has_cfn ? no_call_timeout : account_cfn_timeout(target);
  if (mailbox_timeout != no_call_timeout)
    set_call_timeout(call_id, mailbox_timeout, str("mailbox"));
  if (forward_timeout != no_call_timeout)
    set_call_timeout(call_id, forward_timeout, str("extension"));
  if (noanswer_timeout != no_call_timeout && mailbox_timeout == no_call_timeout)
    set_call_timeout(call_id, noanswer_timeout, str("noanswer"));
  // With no phones or a time of 0 no timer is needed, because the callers of this method then
  // start the cell call directly.
  if (cell_call && has_phones && cell_seconds > 0)
    set_call_timeout(call_id, cell_seconds, str("cell"));
}

// Starts the legs for the given registrations. A caller with an extension rings with the internal
// tone and their own picture; others get the external tone and no picture.
void attendant::ring_registrations(const std::set<int>& phones, const str& from,
                                   bool analyse_dtmf) {
  int caller_extension = calls.get(row, col_extension).to_int();
  str to = user_name_addr(target, calls.get(row, col_to));
  bool secure = calls.get(row, col_secure) == str::t;
  str picture = caller_extension
                    ? get_extension_setting(caller_extension, col_picture)
                    : str();
  call_extension(phones, row, call_id, from, to, 0, target, secure,
                 caller_extension ? ringtone_internal : ringtone_external,
                 picture, analyse_dtmf);
}

// Passes the call to the service for the account's type. The branches differ only in the call type
// written to the row and the object started on the same call_id.
void attendant::hand_to_service(const str& type) {
  if (domain_rewrites_to(domain))
    calls.set(row, col_to, user_name_addr(target, str::null), true, false);
  // The service object of the type, built, started and written back here.
  auto hand = [&](const str& call_type, auto start) {
    // The row must carry the new target and type before the service starts, and this object must
    // have let go of it by then. Keep these three steps in order.
    set_call_extension(row, target, call_type);
    row = 0;
    start();
  };
  // An account whose own row is gone takes no call: as if there were no
  // account of that name.
  if (!account_service_row_exists(target)) {
    set_state(aa_state_not_existing);
    return;
  }
  if (type == t_attendants) {
    hand(c_type_attendant, [&] {
      // A second attendant takes over the same call under the new target, while this object no
      // longer holds the row.
      attendant second(call_id);
      second.enter(str(), true);
    });
  } else if (type == t_callingcards) {
    hand(c_type_extcall, [&] { extcall(call_id).start_card(str()); });
  } else if (type == t_hunts) {
    hand(c_type_hunt, [&] { hunt_group(call_id).start(); });
  } else if (type == t_conferences) {
    hand(c_type_conference, [&] { conference(call_id).start(); });
  } else if (type == t_hoots) {
    hand(c_type_hoot, [&] { paging(call_id).start(); });
  } else if (type == t_acds) {
    hand(c_type_acd, [&] { acd(call_id).start(); });
  } else if (type == t_srvflags) {
    hand(c_type_srvflag, [&] { service_flag_call(call_id).start(); });
  } else if (type == t_ivrnodes) {
    hand(c_type_ivrnode, [&] { ivr_node(call_id).start(); });
  } else {
    // No service takes calls for this kind of account: as if there were
    // no account of that name.
    set_state(aa_state_not_existing);
  }
}

// Returns true when the call has been dealt with and must not ring. "all" asks for a name without
// looking at the address again; the other rules apply only if the address counts as an unknown
// destination.
bool attendant::apply_anonymous_rule(const str& from) {
  str rule = get_extension_setting(target, col_anonymous);
  if (rule == "all") {
    ask_caller_name();
    return true;
  }
  // Any other value, an empty one included, lets the call ring.
  if (rule != str::t && rule != "ask" && rule != "reject") return false;
  if (!is_unknown_destination(from)) return false;
  // The value "t" reports a missed call and may forward, while "reject" goes straight to the
  // blocked state.
  if (rule == str::t)
    reject_anonymous();
  else if (rule == "ask")
    ask_caller_name();
  else
    set_state(aa_state_blocked);
  return true;
}

// Reads a forwarding setting of the target in dialable form; callers take an empty result as no
// forwarding.
str attendant::forward_target(const str& column) {
  return clean_phone_number(domain, get_extension_setting(target, column));
}

// The whole number is looked up first, so an account whose name happens to begin with the mailbox
// prefix is dialled and not taken for a mailbox.
void attendant::transfer_digits(const str& number) {
  target = find_account(domain, number, false);
  if (!target) {
    int mailbox_owner = strip_mailbox_prefix(domain, number);
    if (mailbox_owner) {
      target = mailbox_owner;
      to_mailbox(str("unconditional"));
      return;
    }
  }
  transfer_to_account();
}

// The later '#' in state aa_state_ask2 leads on to start_screened_call.
void attendant::ask_caller_name() { set_state(aa_state_ask1); }

void attendant::reject_anonymous() {
  report_missed_call();
  str cfb = forward_target(col_cfb);
  // The busy forwarding takes the rejected caller, unless it is unset or would lead back to that
  // caller.
  if (cfb.empty() || is_caller_extension(cfb))
    set_state(aa_state_blocked);
  else
    redirect(cfb);
}

bool attendant::is_caller_extension(const str& number) {
  int caller = calls.get(row, col_extension).to_int();
  // The test for 0 matters: an outside caller has extension 0, and find_account also gives 0 for
  // an unknown number, so the two would otherwise compare equal.
  return caller && find_account(domain, number, false) == caller;
}

// Starts the external leg to the cell phone. Both callers ignore the return value and test row
// instead, which is cleared when the call was routed away. failover_index is set only when the
// start returned 0.
bool attendant::call_cell(const str& number) {
  forward_to = number;
  int position = 0;
  int result = extcall::start(row, target, forward_to,
                              get_extension_setting(target, col_cell_conn),
                              INT_MIN, position);
  if (result == extcall_routed) row = 0;
  if (result != 0) return false;
  failover_index = position;
  return true;
}
