// Trunk, address book, conference and message actions (the first two
// families in trunk_adrbook_actions.cpp, the others in
// conference_message_actions.cpp). ctrl_run_mutex held.
#pragma once

#include "webadmin/form_actions.h"

// "addtrunk": save_trunk_form, then load_trunk_form of the saved trunk.
void action_addtrunk(form_context& c);
// "deletetrunk": with may_edit_trunks, deletes the trunk of the field
// "trunk" when it is the
// session's domain's (else "Did not delete trunk because domain is not the
// same", category 5, level 1) and forgets "trunk" in fields and session.
void action_deletetrunk(form_context& c);
// "trunkdel": deletes the trunk the value names, with may_edit_trunks and
// when it is the session's domain's; silent otherwise.
void action_trunkdel(form_context& c);

// "setrates": the trunk of the field "trunk" (below the system
// administrator only one of the session's domain) gets the rates of the
// field "rates" in place of its old ones.
void action_setrates(form_context& c);
// "trunkreg": with may_edit_trunks, a trunk of the session's domain is
// registered again (logged "Web interface triggered reregistration of trunk
// %d", category 5, level 2).
void action_trunkreg(form_context& c);
// "searchadrbook": the fields "search" and "maxlen" into the session.
void action_searchadrbook(form_context& c);
// Clears the speed dial from every other entry of the domain that has it
// ("Setting speed dial number: %s is ambiguous, erasing old entry",
// category 5, level 5). Nothing for an empty speed dial.
void make_speed_dial_unique(const str& domain, int entry, const str& speed);
// "addadrbook": a new entry (field "adrbook" empty) or a change of an entry
// of the session's domain and owner; type "domain" is the domain's book
// (administrators only), else the personal book of the session's "id". A
// domain entry's speed dial is made unique.
void action_addadrbook(form_context& c);
// "loadadrbook": a CSV of first name, last name, number, speed dial and
// client matter code into the domain's or the personal book (as
// "addadrbook"), after deleting that book with "clear" "true". A record
// without a name or a usable number is skipped; one leading "'" of a cell
// that a spreadsheet would run is dropped; a speed dial starting with "*" is
// stored and made unique in the domain.
void action_loadadrbook(form_context& c);
// "adrbookdel": an entry of the session's domain: a domain entry by an
// administrator, a personal one by the system administrator or its owner.
void action_adrbookdel(form_context& c);
// "addconf": create_scheduled_conference for the session's "id".
void action_addconf(form_context& c);
// "delete_conf", "sched_conf", "load_conf": only for the moderator (the
// session's "id", an account of the session's domain) of the schedules row
// of the value. The first deletes it,
// the second sends the invitations and answers the calendar text itself,
// the third answers the recording itself; a non-moderator is logged
// (category 3, level 2) by the first two.
void action_delete_conf(form_context& c);
void action_sched_conf(form_context& c);
void action_load_conf(form_context& c);
// "msgdel": a message of the session's account (one of the session's
// domain) deleted and its message waiting recounted.
void action_msgdel(form_context& c);
