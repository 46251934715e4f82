// Rules of the libraries beside and above this one that the feature
// services ask (whether an account can be rung now, the address-book type
// of a caller, the attendant's ringing states, the auto-answer ring tone).
// The services library sets its rules and the call placers with its
// entries (fill_service_entries), register_process the ring tone and
// register_web the wake-up display name, before the threads run; the
// defaults ring nobody, list nobody, see no ringing state, name no tone,
// place no call (logged, category 3, level 9) and name the wake-up call
// "wakeup". Called with ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"

struct feature_service_rules {
  // False when the account is on do-not-disturb for everybody, its
  // forwarding account has no registration or it has no free line.
  bool (*account_can_be_called)(int account);
  // "black", "white" or empty: the address-book entry of the number for
  // the account (0: the domain-wide one of the domain).
  str (*adrbook_type)(int account, const str& number, int domain);
  // True for the attendant states of a call that still rings.
  bool (*attendant_state_is_ringing)(const str& state);
  // The name of the ring tone that makes phones answer by themselves.
  str (*auto_answer_tone)();
  // Places the wake-up call of the account (a new "caller" call from
  // `from` to `to` that rings the alias), and the callback of the account
  // to the number with the extra text.
  void (*place_wakeup_call)(int account, const str& from, const str& to,
                            const str& alias);
  void (*place_callback_call)(int account, const str& from, const str& to,
                              const str& number, const str& extra);
  // The display name of the wake-up call's To in the language.
  str (*wakeup_display_name)(const str& language);
};

// The rules in use; every member is set (never null).
extern feature_service_rules service_rules;
