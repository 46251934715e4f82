// New incoming calls: the authentication answer to GetDialogPolicy and the
// acceptance of GetDialogState (caller, call domain and destination, trunk
// number formats, DID mapping, limits, the calls row, routing or a Replaces
// takeover). Application event thread, ctrl_run_mutex held; answers go to
// the core through the bus builders.
#pragma once

#include "foundation/str.h"

// What the application reads from one GetDialogPolicy; each field empty when
// its child is absent.
struct dialog_policy_info {
  str call_id;    // Call-ID: leg key
  str from;       // From: caller's address (P-Preferred-Identity or From)
  str to;         // To
  str transport;  // Transport: "udp:1.2.3.4:5060"
  str trunk;      // Trunk: empty, "lo" or a trunks row number
};

// What the application reads from one GetDialogState.
struct new_call_info {
  str call_id;    // Call-ID: key of the new leg
  str uri;        // URI: request URI
  str from;       // From
  str to;         // To
  str trunk;      // Trunk: empty, "lo" or a trunks row number
  str replaces;   // Replaces header value
  str codec;      // Codec of the offer (not used by call control)
  str identity;   // Identity: P-Preferred-Identity value
  str id;         // Id: Call-ID of the registration the request came from
  str transport;  // Transport: source as "transport:address:port"
  bool privacy = false;  // Privacy: the caller asked for privacy
  // TrunkByDomain: the trunk took the request by its domain alone; the
  // call may not leave through a trunk (calls column trunk_by_domain holds
  // the trunk's row then).
  bool trunk_by_domain = false;
};

// Answers one GetDialogPolicy with exactly one SetDialogPolicy: the caller
// (find_account_by_uri of from) over the loopback trunk or a trunk whose
// trusted is "true": found, trunk; an extension: challenge_extension_caller;
// another account type: not found; no account: found and trunk over a trunk,
// else not found. The exemptions log at category 3, level 7.
void check_call_authentication(const dialog_policy_info& query);
// The answer for an extension caller: found, no trunk, trusted list the
// extension's auth_adr, realm the From URI's host, user its user part,
// password the extension's password.
void challenge_extension_caller(int account, const dialog_policy_info& query);
// SetDialogCredentials for the leg with the trunk's reg_user (else
// reg_account) and reg_pass; nothing when the trunk text is not a positive
// number.
void send_trunk_credentials(const str& call_id, const str& trunk);

// The whole acceptance of a new incoming leg: either one refusal
// (SetDialogState with 404, 500 or 503, no row left) or exactly one new
// calls row that goes on to route_call or the Replaces takeover.
void handle_new_call(const new_call_info& call);

// True when the system's max_calls setting and the domain's max_calls column
// allow that many more primary legs: refused only when the count plus the
// additional calls exceeds a maximum (logged at category 0, level 7).
bool check_call_limits(int domain, int additional);
// True when the number is one of the blank-separated entries of the
// domain's e911 column.
bool is_emergency_number(int domain, const str& number);
