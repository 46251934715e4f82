// HTTP digest authentication (RFC 2617, MD5) of the server core, as server
// and as client.
//
// Server role: a request is tested against the credentials of the object it
// addresses (a call leg, a registration binding, a trunk, a publication).
// Each object holds its own nonce set; a nonce enters it with a 401
// challenge and leaves it when a request proves the password with it, when
// the set is trimmed, or when an answer shows it has expired. The
// *_refusal tests build the 401 or 403; the sending forms (challenge_request,
// must_challenge, ...) also send it, and their caller drops the request.
//
// - Nonces are tied to the address they were given to (guessing.h) and
//   carry getrandom digits; client nonces come from getrandom.
// - A nonce is good for nonce_lifetime_s. A right answer to an older one
//   gets a fresh challenge with ",stale=true" appended (RFC 2617 3.2.1: the
//   client retries without asking its user); a wrong one gets a fresh
//   challenge without it. Either way the old nonce leaves the set.
// - A nonce outside the object's set is live when it was issued to the
//   request's source within nonce_lifetime_s and never proved a password
//   (guessing.h): the challenge of a call port or binding freed for newer
//   ones is still answered.
// - A wrong answer to a live nonce keeps the nonce and gets 401 with the
//   Warning "399 <realm> Password does not match" and no new nonce, and
//   is logged (log_password_failure).
// - wrong_answer_limit wrong answers for one account from one source
//   address within wrong_answer_window_s refuse that account's requests
//   from that address that need authentication with 403 "Forbidden" for
//   wrong_answer_lockout_s, right answers included, so that a guess cannot
//   be confirmed (logged in category 6); other accounts behind the address
//   go on. Only answers to nonces issued to that address count.
// - Every tested wrong answer counts for the account's wait
//   (config/account_guessing.h, key: user name and password). While it
//   waits, a request that answers one of this server's nonces is parked
//   (parked_answers.h) and tested when its turn comes, from whatever
//   address; nothing is sent for it until then. A right answer ends the
//   account's waits unless other answers of it are parked.
// - The digest "uri" parameter must name the Request-URI (compared as URIs,
//   RFC 3261 19.1.4); one that names another resource gets 400 "Bad
//   Request" (RFC 2617 3.2.2.5) rather than a new challenge.
//
// Everything here runs in the core under srv_run_mutex: nonce sets,
// digest_answer records and the wrong-answer table have no locks of their
// own.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "foundation/clock.h"
#include "foundation/str.h"
#include "sip/digest_client.h"
#include "sip/sip_packet.h"

// Issued nonces of one protected object, in bytewise order, each with the
// time it was issued (monotonic clock).
using nonce_set = std::map<str, rtimestamp>;

// More nonces than this are trimmed (the first in order goes) before a new
// one is added, so a set never holds more than nonce_set_limit + 1.
constexpr int nonce_set_limit = 256;
constexpr int nonce_lifetime_s = 300;
constexpr int wrong_answer_limit = 10;
constexpr int wrong_answer_window_s = 60;
constexpr int wrong_answer_lockout_s = 60;

// The server credentials of one protected object. An empty password means
// the object is not protected. trusted is a blank-separated address list
// (ip_matches_list); empty allows every source.
struct digest_credentials {
  str realm;
  str username;
  str password;
  str trusted;
  nonce_set nonces;
};

// The setting app_user_agent, "/" and the version: the User-Agent of every
// header the core writes.
str core_user_agent();

// ---- Server role -------------------------------------------------------

// What one Authorization header value showed (see check_authorization).
struct digest_check {
  bool known = false;  // it named a live nonce of the set, wrong response
  bool stale = false;  // right response, but its nonce had expired
  bool uri_mismatch = false;  // its uri names another resource
  str nonce;                  // the live nonce it named
};

// Tests one Authorization header value: parameters read from the second
// blank-separated word on (names without case, values unquoted); a missing
// "username" or "uri" stands for the configured user name or the
// Request-URI text. False with nothing noted for a user name that differs;
// false with state.uri_mismatch for a uri that is not the Request-URI as a
// URI (RFC 3261 19.1.4). Otherwise state.known tells whether the nonce is live
// in the set; an expired one is removed and, when the response was right,
// state.stale is set. The response is computed without qop (RFC 2069 form);
// when it matches, the nonce is removed and the result is true. The header's
// realm, qop, nc, cnonce and opaque play no part.
bool check_authorization(const str& header, const str& method,
                         const str& request_uri, const str& realm,
                         const str& username, const str& password,
                         nonce_set& nonces, digest_check& state);

// The digest test of a request against the credentials (nothing happens for
// an empty password): true when the request must be refused, with the answer
// built in answer; false when it passes. The answers carry User-Agent and
// leave through the request's local socket:
// - source locked out for this account after wrong answers: 403
//   "Forbidden";
// - an answer that must wait its turn: parked (digest_answer_parked);
// - no header passed and one named another uri: 400 "Bad Request";
// - a wrong answer to a live nonce: 401 "Authentication Required" with
//   Warning and no challenge;
// - otherwise 401 with WWW-Authenticate "Digest realm=...,nonce=...,
//   domain=<Request-URI>,algorithm=MD5" (",stale=true" after a stale
//   answer) and a new nonce in the set.
bool digest_refusal(const sip_packet& request, nonce_set& nonces,
                    const str& realm, const str& username, const str& password,
                    sip_packet& answer);

// True when the last digest_refusal parked its request rather than
// answering it (answer is then empty and the sending forms send nothing).
bool digest_answer_parked();

// True when the trusted address list (trimmed) is not empty and the
// request's source address matches none of it.
bool source_untrusted(const sip_packet& request, const str& trusted);
// True, with 403 "Forbidden" (User-Agent) in answer, when source_untrusted.
bool untrusted_source_refusal(const sip_packet& request, const str& trusted,
                              sip_packet& answer);

// The test of a request that a binding receives: false for an
// authenticated request; else the address restriction, then the digest
// with the credentials' realm.
bool registration_refusal(const sip_packet& request, digest_credentials& creds,
                          sip_packet& answer);

// The flags of a call leg that decide which of its requests are tested.
struct leg_challenge_flags {
  bool challenge_cancel = false;
  bool challenge_bye = false;
  bool challenge_other = false;
  bool dialog_under_way = false;
};

// The test of a call leg's request: false for an authenticated request, in
// a dialog under way while challenge_other is off, for ACK, for CANCEL and
// BYE while their flags are off; else the address restriction, then the
// digest.
bool leg_refusal(const leg_challenge_flags& flags, const sip_packet& request,
                 digest_credentials& creds, sip_packet& answer);

// The test of a request that request dispatch attributes to a trunk: false
// for an authenticated request; else the digest with the host of the
// Request-URI as realm and the trunk's user name, password and nonces (its
// realm and address list are not used).
bool trunk_refusal(const sip_packet& request, digest_credentials& trunk,
                   sip_packet& answer);

// The same five tests, sending the answer with dispatch_send when they
// refuse; each returns true when it answered and the caller drops the
// request.
bool challenge_request(const sip_packet& request, nonce_set& nonces,
                       const str& realm, const str& username,
                       const str& password);
bool refuse_untrusted_source(const sip_packet& request, const str& trusted);
bool challenge_registration(digest_credentials& binding,
                            const sip_packet& request);
bool must_challenge(const leg_challenge_flags& flags, digest_credentials& leg,
                    const sip_packet& request);
bool challenge_with_credentials(digest_credentials& trunk,
                                const sip_packet& request);

// The wrong-answer tables: forgets every source, spent nonce and parked
// answer (tests, Reset).
void digest_lockouts_clear();
