#include "registrar/publish.h"

#include "bus/messages/registration.h"
#include "bus/password_messages.h"
#include "foundation/constants.h"
#include "foundation/run_locks.h"
#include "foundation/text_util.h"
#include "sip/status_codes.h"
#include "transport/dispatch.h"

std::map<str, publisher> publishers;

namespace {

const str header_event("Event");
const str compact_event("o");
const str header_if_match("SIP-If-Match");
const str header_etag("SIP-ETag");
const str header_allow_events("Allow-Events");
const str package_presence("presence");
const str trim_set(" \t\r\n");

str event_package(const sip_packet& request) {
  str event = request.get_header(header_event, compact_event);
  int end = 0;
  while (end < event.length() && event[end] != ';') ++end;
  return to_lower(trim(event.left(end), trim_set));
}

str first_body(const sip_packet& request) {
  const auto& bodies = request.bodies();
  return bodies.empty() ? str() : bodies[0].text;
}

// The Expires of a PUBLISH in seconds; -1 when absent or not all digits.
int requested_expires(const sip_packet& request) {
  str text = trim(request.expires, trim_set);
  if (text.empty()) return -1;
  for (int i = 0; i < text.length(); ++i)
    if (text[i] < '0' || text[i] > '9') return -1;
  // Ten digits or more are more than the maximum, and would overflow.
  if (text.length() > 9) return publish_max_expires_s;
  int value = text.to_int();
  return value > publish_max_expires_s ? publish_max_expires_s : value;
}

void tell_application(const publisher& p, const sip_packet& request) {
  soap_publish_presence(p.etag, p.user, p.domain, request.content_type,
                        first_body(request));
}

// Accepts a PUBLISH of a publication: the 200, and the document to the
// application unless it is a refresh without one.
void accept(publisher& p, const sip_packet& request) {
  bool has_body = !request.bodies().empty();
  send_publish_ok(p, request);
  if (has_body) tell_application(p, request);
}

}  // namespace

void publisher::set_expiry(int seconds) {
  expiry.set(sip_thread_queue, rtimestamp::from_s(seconds > 0 ? seconds : 0),
             callback(publication_timeout, key));
}

str publish_aor(const sip_packet& request) {
  const uri& u = request.to.get_uri();
  str key = u.user();
  key += '@';
  key += u.host();
  return key;
}

void handle_publish(sip_packet& request) {
  assert_locked(srv_run_mutex, "handle_publish");
  if (event_package(request) != package_presence) {
    sip_packet answer = make_answer(request, sip_bad_event, c_bad_event);
    answer.set_header(header_allow_events, package_presence);
    dispatch_send(answer);
    return;
  }
  str key = publish_aor(request);
  auto it = publishers.find(key);
  // A publication whose end is due (Expires 0, or its time ran out) ends
  // before this request, even when its job has not run yet.
  if (it != publishers.end() && it->second.expiry.is_armed() &&
      it->second.expiry.remaining_ms() <= 0) {
    publication_timeout(key);
    it = publishers.end();
  }
  str if_match = trim(request.get_header(header_if_match), trim_set);
  bool conditional = request.has_header(header_if_match);
  if (conditional && (it == publishers.end() || it->second.etag != if_match)) {
    answer_request(request, sip_conditional_request_failed,
                   sip_reason(sip_conditional_request_failed));
    return;
  }
  if (!conditional && request.bodies().empty()) {
    answer_request(request, sip_bad_request, sip_reason(sip_bad_request));
    return;
  }
  if (it == publishers.end()) {
    publisher& p = publishers[key];
    p.key = key;
    p.set_expiry(publish_initial_expires_s);
    p.etag = secret_random_alnum(6);
    p.request = request;
    p.user = request.to.get_uri().user();
    p.domain = request.to.get_uri().host();
    soap_request_password(p.key, p.user, p.domain);
    return;
  }
  publisher& p = it->second;
  if (p.username.empty()) {
    answer_request(request, sip_not_found, c_not_found);
    return;
  }
  if (challenge_publication(p, request)) return;
  accept(p, request);
}

void send_publish_ok(publisher& p, const sip_packet& request) {
  int seconds = requested_expires(request);
  if (seconds >= 0) p.set_expiry(seconds);
  sip_packet answer = make_answer(request, sip_ok, c_ok);
  answer.set_header(header_etag, p.etag);
  answer.expires = str(static_cast<int>(p.expiry.remaining_s()), 1);
  dispatch_send(answer);
}

void publication_timeout(const str& key) {
  auto it = publishers.find(key);
  if (it == publishers.end()) return;
  const publisher& p = it->second;
  soap_publish_presence(p.etag, p.user, p.domain, str(), str());
  publishers.erase(it);
}

void publisher_set_password(const str& key, const str& username,
                            const str& password) {
  auto it = publishers.find(key);
  if (it == publishers.end()) return;
  publisher& p = it->second;
  if (p.password_known) return;
  p.password_known = true;
  if (username.empty()) {
    // No such extension: the waiting PUBLISH is refused, not accepted.
    answer_request(p.request, sip_not_found, c_not_found);
    publishers.erase(it);
    return;
  }
  p.username = username;
  p.password = password;
  if (challenge_publication(p, p.request)) return;
  // Accepted without a test: the document of the waiting PUBLISH counts.
  sip_packet waiting = p.request;
  accept(p, waiting);
}

bool challenge_publication(publisher& p, const sip_packet& request) {
  if (request.authenticated || p.password.empty()) return false;
  return challenge_request(request, p.nonces, request.request_uri.host(),
                           p.username, p.password);
}

int publishers_size() {
  srv_run_mutex.lock();
  int n = static_cast<int>(publishers.size());
  srv_run_mutex.unlock();
  return n;
}

void soap_send_password(const str& content) {
  assert_locked(srv_run_mutex, "soap_send_password");
  using m = send_password_message;
  bus_reader<m> r(content);
  publisher_set_password(r.text(m::index), r.text(m::username),
                         r.text(m::password));
}
