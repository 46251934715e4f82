/*
 * Decides whether a SIP request must prove a password, tests the proof and builds the 400, 401 or
 * 403 that refuses it. registration_refusal, leg_refusal and trunk_refusal apply their exemptions
 * and pick the credentials, then hand over to digest_refusal. That function checks the lockout,
 * the account's wait and the Authorization headers in this order, and issues a new nonce only when
 * none of them settled the request. Nonces live in the caller's nonce_set, while wrong answers are
 * counted in one table shared by all objects. The sending forms run one test each and give its
 * result to sent, which skips dispatch_send while last_parked is set.
 */
#include "registrar/digest.h"

#include "config/account_guessing.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/constants.h"
#include "foundation/hash.h"
#include "foundation/host_network.h"
#include "foundation/ip_address.h"
#include "foundation/log.h"
#include "foundation/mutex.h"
#include "foundation/run_locks.h"
#include "foundation/text_util.h"
#include "foundation/version.h"
#include "registrar/guessing.h"
#include "registrar/parked_answers.h"
#include "registrar/password_failure_log.h"
#include "sip/methods.h"
#include "sip/params.h"
#include "sip/status_codes.h"
#include "sip/uri.h"
#include "transport/dispatch.h"

namespace {

// Past this many entries the table drops those whose window and lockout
// are over, then the first ones, so a flood cannot grow it without bound.
constexpr size_t lockout_table_trim = 4096;

// An entry is either counting (locked_until zero) or locked. Locking sets count back to 0, and
// locked_out erases the entry once the lockout has run out, so the next wrong answer starts from
// nothing.
struct wrong_answers {
  rtimestamp window_start;
  int count = 0;
  rtimestamp locked_until;  // zero: not locked
};

// Source address (raw bytes), a line end and the account key -> the
// recent wrong answers for that account from that address.
std::map<str, wrong_answers> lockouts;

// The address is raw bytes and may itself contain a line end. The account is an MD5 in hex, of
// fixed length and without one, so two different pairs cannot give the same key.
str lockout_key(const str& address, const str& account) {
  return address + "\n" + account;
}

// The lockout ends at locked_until itself: a request at exactly that time is let through to the
// test and the entry goes.
bool locked_out(const str& key, rtimestamp now) {
  auto it = lockouts.find(key);
  if (it == lockouts.end() || it->second.locked_until.is_zero()) return false;
  if (now < it->second.locked_until) return true;
  lockouts.erase(it);
  return false;
}

void trim_lockouts(rtimestamp now) {
  if (lockouts.size() < lockout_table_trim) return;
  rtimestamp window = rtimestamp::from_s(wrong_answer_window_s);
  for (auto it = lockouts.begin(); it != lockouts.end();) {
    // An entry must be past both its window and its lockout to go here, since dropping it sooner
    // would forget a count or a lockout still in force.
    bool over =
        now - it->second.window_start > window &&
        (it->second.locked_until.is_zero() || it->second.locked_until <= now);
    it = over ? lockouts.erase(it) : std::next(it);
  }
  // Stops at 4095 entries, so the one the caller is about to insert brings the table to 4096 at
  // most.
  while (lockouts.size() >= lockout_table_trim)
    lockouts.erase(lockouts.begin());
}

void count_wrong_answer(const str& address, const str& account,
                        const str& username, rtimestamp now) {
  // Must run before the reference below is taken: trimming may erase entries, and a reference to
  // an erased map entry dangles.
  trim_lockouts(now);
  wrong_answers& w = lockouts[lockout_key(address, account)];
  // A count of 0 means a new entry or one just locked. The window is fixed at its first wrong
  // answer and does not slide: with answers at 0 s and 59 s, one at 60 s still counts as the
  // third, while one at 61 s opens a new window with count 1.
  if (w.count == 0 ||
      now - w.window_start > rtimestamp::from_s(wrong_answer_window_s)) {
    w.window_start = now;
    w.count = 0;
  }
  // The tenth wrong answer goes on to lock. If the first came at 0 s and the tenth at 40 s, the
  // account is refused from that address until 100 s.
  if (++w.count < wrong_answer_limit) return;
  w.locked_until = now;
  w.locked_until += rtimestamp::from_s(wrong_answer_lockout_s);
  w.count = 0;
  if (log_enabled(log_register, 3)) {
    str text = ip_to_text(address, 0);
    log_write(
        log_register, 3,
        str::format("Authentication: %d wrong passwords of %s from %s "
                    "within %d s, refusing %s from there for %d s",
                    wrong_answer_limit, &username, &text, wrong_answer_window_s,
                    &username, wrong_answer_lockout_s),
        str::null);
  }
}

void add_user_agent(sip_packet& answer) {
  str agent = core_user_agent();
  if (!agent.empty()) answer.append_header(c_user_agent, agent);
}

sip_packet refusal(const sip_packet& request, int code, const str& reason) {
  sip_packet answer(code, reason, request);
  add_user_agent(answer);
  return answer;
}

// Offers no qop, so clients answer in the older form without cnonce and nc, which is the form
// check_authorization computes.
str challenge_text(const str& realm, const str& nonce, const str& domain,
                   bool stale) {
  str t("Digest realm=");
  t += sip_quote(realm);
  t += ",nonce=";
  t += sip_quote(nonce);
  t += ",domain=";
  t += sip_quote(domain);
  t += ",algorithm=MD5";
  if (stale) t += ",stale=true";
  return t;
}

}  // namespace

str core_user_agent() {
  str agent = get_setting(setting_app_user_agent);
  agent += "/";
  agent += version_number();
  return agent;
}

bool check_authorization(const str& header, const str& method,
                         const str& request_uri, const str& realm,
                         const str& username, const str& password,
                         nonce_set& nonces, digest_check& state) {
  str params = header.words_from(1, str::lws);
  str response = param_value(params, c_response, ',');
  str nonce = param_value(params, c_nonce, ',');
  str user = param_value(params, c_username, ',');
  str digest_uri = param_value(params, c_uri, ',');
  if (digest_uri.empty()) digest_uri = request_uri;
  // Returns before state is touched, so an answer under another user name is neither counted nor
  // logged as a wrong password; the request ends in a new challenge unless another header settles
  // it.
  if (!user.empty() && user != username) return false;
  // The answer must be for this request's resource, not another one.
  if (digest_uri != request_uri && !(uri(digest_uri) == uri(request_uri))) {
    state.uri_mismatch = true;
    return false;
  }
  state.known = false;
  auto it = nonces.find(nonce);
  if (it == nonces.end()) return false;
  // Computed before the age is looked at, because an expired nonce needs to know whether the
  // password was right to set stale. The hash takes the uri as the client wrote it, not the
  // Request-URI text, since an equivalent spelling would give another hash.
  bool right =
      http_digest_response(nonce, username, realm, password, method, digest_uri,
                           str::null, str::null, str::null) == response;
  rtimestamp age = rtimestamp::now() - it->second;
  // An age of exactly 300 s still passes.
  if (age > rtimestamp::from_s(nonce_lifetime_s)) {
    nonces.erase(it);
    if (right) state.stale = true;
    return false;
  }
  // Noted for both outcomes: after a wrong response digest_refusal looks up whom the nonce was
  // issued to, and after a right one any_authorization_passes marks it spent.
  state.nonce = nonce;
  if (!right) {
    state.known = true;
    return false;
  }
  // Each nonce proves the password once; the same header sent again no longer finds it in the set.
  nonces.erase(it);
  return true;
}

namespace {

// Whether the last digest_refusal parked its request (no answer to send).
bool last_parked = false;

// A header whose nonce is not in the set but was issued to the request's
// source for an object since freed: the nonce joins the set and the header
// is tested again.
bool answers_freed_challenge(const sip_packet& request, const str& header,
                             const str& request_uri, const str& realm,
                             const str& username, const str& password,
                             nonce_set& nonces, digest_check& state) {
  // With one of these set, the request already has an outcome and a second test is not wanted.
  if (state.known || state.uri_mismatch || state.stale) return false;
  str nonce = param_value(header.words_from(1, str::lws), c_nonce, ',');
  rtimestamp issued;
  // A nonce in the set has just been tested by check_authorization, so trying it again would
  // change nothing.
  if (nonces.count(nonce) ||
      !nonce_usable_elsewhere(nonce, request.source.address, nonce_lifetime_s,
                              rtimestamp::now(), issued))
    return false;
  // Stored with the time it was first issued, not the present one, so moving to this set does not
  // renew it: a nonce issued 200 s ago has 100 s left. If the response is wrong the nonce stays
  // here and counts as known.
  nonces[nonce] = issued;
  return check_authorization(header, request.method, request_uri, realm,
                             username, password, nonces, state);
}

// Tests the request's Authorization headers; true when one passes.
bool any_authorization_passes(const sip_packet& request, nonce_set& nonces,
                              const str& realm, const str& username,
                              const str& password, digest_check& state) {
  str request_uri = request.request_uri.to_string();
  for (const sip_header& h : request.headers) {
    if (!h.name.equals_nocase(c_authorization)) continue;
    // A nonce that proved a password elsewhere is live nowhere.
    str nonce = param_value(h.value.words_from(1, str::lws), c_nonce, ',');
    // The nonce may have been spent through another object's set while this one still held it.
    // Erasing it first makes the lookup fail, and answers_freed_challenge turns spent nonces down
    // as well.
    if (nonce_spent(nonce)) nonces.erase(nonce);
    if (check_authorization(h.value, request.method, request_uri, realm,
                            username, password, nonces, state) ||
        answers_freed_challenge(request, h.value, request_uri, realm, username,
                                password, nonces, state)) {
      note_nonce_spent(state.nonce);
      return true;
    }
  }
  return false;
}

// Whether the request carries an answer to one of this server's nonces
// for it (in the set, or issued to its source): one its test would try.
// own: one of them was issued to the request's source.
bool carries_answer(const sip_packet& request, const nonce_set& nonces,
                    bool& own) {
  bool carries = false;
  own = false;
  for (const sip_header& h : request.headers) {
    if (!h.name.equals_nocase(c_authorization)) continue;
    str nonce = param_value(h.value.words_from(1, str::lws), c_nonce, ',');
    bool issued = nonce_issued_to(nonce, request.source.address);
    if (issued || nonces.count(nonce)) carries = true;
    if (issued) own = true;
  }
  return carries;
}

// Parks the request when the account's answers must wait their turn; true
// when it did (or dropped it, see parked_answers.h). An answer to a nonce
// given to another address (a forged source, perhaps) never goes first.
bool parked_for_its_turn(const sip_packet& request, const nonce_set& nonces,
                         const str& account) {
  bool own = false;
  // guess_waited keeps a request that has had its wait from being parked again. One without an
  // answer to a nonce of this server tests no password, so it goes on and gets its challenge at
  // once.
  if (request.guess_waited || !carries_answer(request, nonces, own))
    return false;
  int64_t wait = account_key_wait_ms(account);
  // Even when the wait is over, a newcomer queues while others are parked, or it would overtake
  // them.
  if (wait <= 0 && !answers_parked(account)) return false;
  const str& source = request.source.address;
  // Starts at the guesser rank and rises only for a nonce issued to this source: to owner when
  // right_address names this source for the account, else to clean when the lockout table has no
  // entry for the pair.
  int rank = answer_rank_guesser;
  if (own && right_address(account) == source)
    rank = answer_rank_owner;
  else if (own && !lockouts.count(lockout_key(source, account)))
    rank = answer_rank_clean;
  park_answer(account, request, rank, wait);
  return true;
}

}  // namespace

bool digest_refusal(const sip_packet& request, nonce_set& nonces,
                    const str& realm, const str& username, const str& password,
                    sip_packet& answer) {
  // Cleared before the first return, so that an outcome below does not inherit the parking of an
  // earlier request.
  last_parked = false;
  if (password.empty()) return false;
  rtimestamp now = rtimestamp::now();
  const str& source = request.source.address;
  // The account by its user name and password, not by the realm, which the
  // client's From chooses.
  str account = md5_hex(username + "\n" + password);
  // Comes before any test, so requests refused during a lockout are not counted and do not
  // lengthen it.
  if (locked_out(lockout_key(source, account), now)) {
    answer = refusal(request, sip_forbidden, c_forbidden);
    return true;
  }
  // Comes before the headers are tested, so a parked request uses up no nonce and changes no
  // count.
  if (parked_for_its_turn(request, nonces, account)) {
    answer = sip_packet();
    last_parked = true;
    return true;
  }
  digest_check state;
  if (any_authorization_passes(request, nonces, realm, username, password,
                               state)) {
    // While guessers' answers wait, the phone's right one ends no wait:
    // it would give them free tests.
    if (!answers_parked(account)) account_key_right(account);
    note_right_address(account, source);
    return false;
  }
  if (state.uri_mismatch) {
    log_uri_mismatch(request, username, now);
    answer = refusal(request, sip_bad_request, c_bad_request);
    return true;
  }
  answer = refusal(request, sip_unauthorized, c_authentication_required);
  // The wrong answer always adds to the account's wait, but to the lockout of this address only
  // when the nonce was issued to it. The client keeps its nonce and gets no new one.
  if (state.known) {
    if (nonce_issued_to(state.nonce, source))
      count_wrong_answer(source, account, username, now);
    account_key_failed(account, username);
    answer.append_header(c_warning,
                         str::format("399 %s Password does not match", &realm));
    log_password_failure(request, username, now);
    return true;
  }
  // Nonces from make_address_nonce begin with their issue second in fixed-width hex, so the first
  // in bytewise order is among the oldest, until the 32-bit second wraps. A set of 257 shrinks to
  // 256 and then takes the new one.
  while (static_cast<int>(nonces.size()) > nonce_set_limit)
    nonces.erase(nonces.begin());
  str nonce = make_address_nonce(source);
  nonces[nonce] = now;
  answer.append_header(
      c_www_authenticate,
      challenge_text(realm, nonce, request.request_uri.to_string(),
                     state.stale));
  return true;
}

bool digest_answer_parked() { return last_parked; }

bool source_untrusted(const sip_packet& request, const str& trusted) {
  // Trimmed first, so a list of blanks counts as empty and allows every source.
  str list = trim(trusted, str::lws);
  return !list.empty() && !ip_matches_list(request.source.address, list);
}

bool untrusted_source_refusal(const sip_packet& request, const str& trusted,
                              sip_packet& answer) {
  if (!source_untrusted(request, trusted)) return false;
  answer = refusal(request, sip_forbidden, c_forbidden);
  return true;
}

bool registration_refusal(const sip_packet& request, digest_credentials& creds,
                          sip_packet& answer) {
  if (request.authenticated) return false;
  // The address goes first: an untrusted source gets no nonce and its answers are not tested or
  // counted.
  if (untrusted_source_refusal(request, creds.trusted, answer)) return true;
  return digest_refusal(request, creds.nonces, creds.realm, creds.username,
                        creds.password, answer);
}

bool leg_refusal(const leg_challenge_flags& flags, const sip_packet& request,
                 digest_credentials& creds, sip_packet& answer) {
  if (request.authenticated) return false;
  // Stands before the method checks, so in a dialog under way with challenge_other off the CANCEL
  // and BYE flags have no effect.
  if (!flags.challenge_other && flags.dialog_under_way) return false;
  // SIP has no response to an ACK, so a challenge could not be delivered.
  if (request.method == "ACK") return false;
  if (request.method == "CANCEL" && !flags.challenge_cancel) return false;
  if (request.method == "BYE" && !flags.challenge_bye) return false;
  if (untrusted_source_refusal(request, creds.trusted, answer)) return true;
  return digest_refusal(request, creds.nonces, creds.realm, creds.username,
                        creds.password, answer);
}

bool trunk_refusal(const sip_packet& request, digest_credentials& trunk,
                   sip_packet& answer) {
  if (request.authenticated) return false;
  // The realm is part of the hash and is not stored with the nonce. It is taken anew from each
  // request, so the answer matches only if its Request-URI has the same host as the challenged
  // one.
  return digest_refusal(request, trunk.nonces, request.request_uri.host(),
                        trunk.username, trunk.password, answer);
}

namespace {

// Sends the answer when the test refused the request and did not park it.
bool sent(bool refused, sip_packet& answer) {
  if (!refused) return false;
  // A parked request returns true as well, so the caller drops it although no answer has gone out.
  if (!last_parked) dispatch_send(answer);
  return true;
}

}  // namespace

bool challenge_request(const sip_packet& request, nonce_set& nonces,
                       const str& realm, const str& username,
                       const str& password) {
  sip_packet answer;
  // sent takes answer by reference and reads it only after digest_refusal has returned, so the
  // order in which the arguments are evaluated does not matter.
  return sent(
      digest_refusal(request, nonces, realm, username, password, answer),
      answer);
}

bool refuse_untrusted_source(const sip_packet& request, const str& trusted) {
  sip_packet answer;
  return sent(untrusted_source_refusal(request, trusted, answer), answer);
}

bool challenge_registration(digest_credentials& binding,
                            const sip_packet& request) {
  sip_packet answer;
  return sent(registration_refusal(request, binding, answer), answer);
}

bool must_challenge(const leg_challenge_flags& flags, digest_credentials& leg,
                    const sip_packet& request) {
  sip_packet answer;
  return sent(leg_refusal(flags, request, leg, answer), answer);
}

bool challenge_with_credentials(digest_credentials& trunk,
                                const sip_packet& request) {
  sip_packet answer;
  return sent(trunk_refusal(request, trunk, answer), answer);
}

void digest_lockouts_clear() {
  // The nonce sets belong to the protected objects and are not touched here.
  lockouts.clear();
  guessing_clear();
  parked_answers_clear();
  account_guessing_clear();
}
