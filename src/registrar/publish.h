// PUBLISH of presence (RFC 3903): one publication per address of record in
// publishers, its entity tag, the credentials the application names for it
// and the digest test, the expiry job, and what the application is told
// (RequestPassword when a publication starts, PublishPresence for every
// accepted document and for its end).
//
// - Only the package "presence" is taken: any other Event, or none, gets
//   489 "Bad Event" with "Allow-Events: presence".
// - SIP-If-Match, when present, must be the entity tag of the key's
//   publication; otherwise 412 "Conditional Request Failed" and nothing is
//   created or changed. A PUBLISH without a body needs it (400 "Bad
//   Request" otherwise); with a matching one it is a refresh: the expiry
//   moves, the document stays and the application is not told.
// - The first PUBLISH of a key creates the publication (30 s expiry) and
//   waits for the application's SendPassword; a PUBLISH meanwhile, and
//   every PUBLISH of a key whose account the application did not know, gets
//   404 "Not Found". A SendPassword without a user name answers the waiting
//   PUBLISH 404 and removes the publication.
// - Every PUBLISH of a publication with a password passes the digest test
//   (realm: the Request-URI host), unless transport authenticated it.
// - Expires: a value that is not all digits counts as absent (the running
//   expiry stays); more than publish_max_expires_s is granted as that. The
//   200 carries SIP-ETag and the seconds granted.
// - The entity tag (6 of [0-9a-z], getrandom) stays the same for the life
//   of the publication.
//
// Jobs carry the key, never a reference. Everything runs under
// srv_run_mutex, on the SIP threads.
#pragma once

#include <map>

#include "foundation/str.h"
#include "foundation/timeout.h"
#include "registrar/digest.h"
#include "sip/sip_packet.h"

// The expiry of a new publication, and the most a PUBLISH is granted.
constexpr int publish_initial_expires_s = 30;
constexpr int publish_max_expires_s = 3600;

struct publisher {
  str key;         // To user "@" To host; the key in publishers
  str etag;        // entity tag
  str user;        // To user
  str domain;      // To host
  timeout expiry;  // publication_timeout(key); destroying cancels it
  nonce_set nonces;
  str username;  // from SendPassword; empty until then, or unknown account
  str password;  // empty: no digest test
  bool password_known = false;  // SendPassword arrived
  sip_packet request;           // the PUBLISH that created it

  // (Re)schedules expiry to run publication_timeout(key) after the seconds
  // on sip_thread_queue; 0 or less schedules it to run at once.
  void set_expiry(int seconds);
};

// Key -> publication; owns them. srv_run_mutex.
extern std::map<str, publisher> publishers;

// Handles one PUBLISH of no call leg and no binding (dispatch entry).
void handle_publish(sip_packet& request);
// The publication key of a request: its To URI's user, "@" and host.
str publish_aor(const sip_packet& request);
// The expiry job: tells the application the publication ended (empty type
// and body) and removes it. Nothing when the key is gone.
void publication_timeout(const str& key);
// The 200 "Ok" with SIP-ETag and Expires, after applying the request's
// Expires to the expiry.
void send_publish_ok(publisher& p, const sip_packet& request);
// The application's answer to RequestPassword (SendPassword). A key without
// publication is ignored.
void publisher_set_password(const str& key, const str& username,
                            const str& password);
// The digest test of a PUBLISH; true when it answered the request.
bool challenge_publication(publisher& p, const sip_packet& request);
// The number of publications; takes srv_run_mutex (object report).
int publishers_size();
// Core handler of SendPassword (raw content).
void soap_send_password(const str& content);
