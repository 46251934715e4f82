// Domain and account actions. ctrl_run_mutex held.
#pragma once

#include "webadmin/form_actions.h"

// create_domain with the fields "primary_name" and "alias_name"; when a
// domain results and the field "file" is not empty, import_domain of it.
// Returns the domain, 0 when refused.
int add_domain_form(http_session& session, form_fields& fields);

// "adddomain": add_domain_form.
void action_adddomain(form_context& c);
// "editdomainname": create_domain for the session's domain, then each of
// the five limit fields that was submitted written to its column.
void action_editdomainname(form_context& c);
// "domaindel": a numeric value names a domain_alias row to delete.
void action_domaindel(form_context& c);
// "gotodomain": a number becomes the session's "domain"; a name selects
// the domain find_domain gives, when not 0.
void action_gotodomain(form_context& c);
// "domainedit": the value's domain_alias row selects its domain and fills
// "primary_name" and "alias_name".
void action_domainedit(form_context& c);
// "addacc": the ten-row extension form (type "extensions"), the CSV import
// (type empty) or one account per word of "account" of the type; only with
// may_create_accounts. The session's "id" is set aside meanwhile.
void action_addacc(form_context& c);

// "editdomain" (administrators): every field naming a domains column (the
// part after the first ":" when there is one) is written to the session's
// domain, saved once; never the four limits max_accounts, max_extensions,
// max_calls and max_regs, and below the system administrator never name,
// credit or another max_ column (a changed value refused: refuse_column). A
// changed country code renormalises the domain's numbers once.
void action_editdomain(form_context& c);

// The session variable "id" is a row of users whose domain column equals
// the session's domain as the dispatch began (text).
bool account_in_session_domain(form_context& c);

// "editaccount": the account settings form of the session's account (in the
// session's domain): password pairs (an empty pair keeps the secret), alias
// list, check-box defaults, sound and picture uploads (a prefix with "/",
// ".." or NUL refused silently; files written through a renamed temporary),
// every column field and "table:column:variable" field, then the type row
// saved and, with "update_hint" "true", the dialog state sent. Below the
// system administrator: the users columns type, id and alias are never
// written, a domain column only with the session's domain (never by a user),
// a user writes none of the administrators' columns (admin, dial_plan, mac,
// barge, teach, listen, picom, predir, disturb) and only its own users and
// type rows; a domain administrator only rows of its domain. A refused
// changed value: refuse_column.
void action_editaccount(form_context& c);
// The columns that need more than a plain write: extensions columns go
// through set_extension_setting (max_regs only within the level's limit:
// any at level 0, the setting max_regs at level 1, the domain's max_regs
// or else the setting at level 2); users epid "*" draws a new EPID, another
// value is written only when no other account holds it; users ani is
// refused below level 0 while ani_dom_admin is "false". True when handled
// (written or refused); false for a plain write by the caller.
bool set_account_column_special(int level, const str& table_name, int account,
                                int row, const str& column, const str& value);

// A fixed registration of the session's account (nothing for an empty
// contact): refused with "Add Registration: Domain %d does not exist" or
// "Add Registration: User %d is not in domain %d" (category 5, level 1)
// when the session's domain does not exist or the account is not in it (as
// numbers); the event lower-cased; then a registration usage sample.
void add_registration(http_session& session, const str& contact,
                      const str& event);
// "addreg" (administrators): add_registration with the event "dialog" for
// an "http:" or "https:" contact.
void action_addreg(form_context& c);
// "clearreg", "welcome": the registrations removed / the welcome mail sent
// of the session's account when it is in the session's domain.
void action_clearreg(form_context& c);
void action_welcome(form_context& c);
// "sendim": an instant message from the session's account (when it is in
// the session's domain) to each name of
// "im_dest" in its domain, as a SIP MESSAGE to their registrations (counted
// in the session variable "im_delivered") and to their waiting web pages.
void action_sendim(form_context& c);
// "send_cdr" (administrators): the call history of the session's domain to
// its email_cdr addresses, when set.
void action_send_cdr(form_context& c);
// "sq": the queue named by the value, when it is in the showacd list of the
// session's extension, becomes the session variable "queue".
void action_sq(form_context& c);
// "delete_call": the system administrator releases any call (an agent
// group's leaves its queue first); others a call of the session's domain
// (as numbers), a user only one in which its account takes part.
void action_delete_call(form_context& c);
