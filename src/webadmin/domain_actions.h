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

// Not built yet: stand-ins that log their name.
void action_editdomain(form_context& c);
void action_editaccount(form_context& c);
void action_addreg(form_context& c);
void action_sendim(form_context& c);
void action_clearreg(form_context& c);
void action_welcome(form_context& c);
void action_send_cdr(form_context& c);
void action_sq(form_context& c);
void action_delete_call(form_context& c);
