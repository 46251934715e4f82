// libFuzzer target: PUBLISH state. The input is cut at NUL bytes into
// pieces; each piece is one PUBLISH whose first byte picks the Event, the
// SIP-If-Match (none, the publication's tag, a stale tag), Expires and
// Authorization forms, the rest its body. The application's SendPassword
// is answered in process after the first PUBLISH of a key. Every answer is
// one of 200, 400, 401, 404, 412 or 489, and the entity tag of a
// publication stays the same while it lives. A publication whose end is
// due (Expires 0) has ended, whether or not its job ran: the target ends
// it before the next piece as the server does on the next PUBLISH, by the
// same rule (no time left, however late the look), so that the result
// never depends on how long a piece took.
#include <cstdint>
#include <map>
#include <string>

#include "bus/queues.h"
#include "foundation/ip_address.h"
#include "foundation/run_locks.h"
#include "fuzz_check.h"
#include "registrar/publish.h"
#include "transport/dispatch_hooks.h"

namespace {

std::vector<int> codes;
void capture(sip_packet& p) {
  if (!p.request) codes.push_back(p.code);
}

const char* const events[] = {"presence", "Presence;id=7", "dialog",
                              "",         "presence ",     "PRESENCE"};
const char* const expires[] = {"", "60", "0", "abc", "999999", "-5"};
const char* const users[] = {"201", "202", "203"};

sip_packet publish(uint8_t pick, const std::string& body,
                   const std::string& etag) {
  std::string user = users[pick % 3];
  std::string text = "PUBLISH sip:" + user +
                     "@h SIP/2.0\r\n"
                     "Via: SIP/2.0/UDP 10.0.0.5:5060;branch=z9hG4bK1\r\n"
                     "From: <sip:201@h>;tag=f\r\nTo: <sip:" +
                     user + "@h>;tag=t\r\nCall-ID: p1\r\nCSeq: 1 PUBLISH\r\n";
  const char* event = events[(pick / 3) % 6];
  if (*event) text += std::string("Event: ") + event + "\r\n";
  switch ((pick / 18) % 3) {
    case 1: text += "SIP-If-Match: " + etag + "\r\n"; break;
    case 2: text += "SIP-If-Match: zzzzzz\r\n"; break;
  }
  const char* e = expires[(pick / 54) % 6];
  if (*e) text += std::string("Expires: ") + e + "\r\n";
  if (pick & 0x80)
    text +=
        "Authorization: Digest username=\"201\",realm=\"h\",nonce=\"x\","
        "uri=\"sip:201@h\",response=\"00\"\r\n";
  if (!body.empty()) text += "Content-Type: application/pidf+xml\r\n";
  text += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  sip_packet p;
  p.parse(str(text.c_str()));
  p.source.address = ip_from_text("10.0.0.5");
  p.source.port = 5060;
  p.transport = 1;
  p.local_socket = "udp:10.0.0.1:5060";
  return p;
}

// Ends every publication whose end is due, as its job would.
void end_due_publications() {
  for (auto it = publishers.begin(); it != publishers.end();) {
    str k = it->first;
    ++it;
    auto p = publishers.find(k);
    if (p != publishers.end() && p->second.expiry.is_armed() &&
        p->second.expiry.remaining_ms() <= 0)
      publication_timeout(k);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    dispatch_hooks.send_packet = capture;
    return true;
  }();
  (void)once;
  srv_run_mutex.lock();
  publishers.clear();
  std::map<str, str> tags;
  size_t at = 0;
  int pieces = 0;
  while (at < size && pieces < 16) {
    size_t end = at;
    while (end < size && data[end] != 0) ++end;
    uint8_t pick = data[at];
    std::string body(reinterpret_cast<const char*>(data + at + 1),
                     end > at ? end - at - 1 : 0);
    at = end + 1;
    ++pieces;
    str key = str(users[pick % 3]) + str("@h");
    end_due_publications();
    auto live = publishers.find(key);
    std::string etag = live == publishers.end() ? std::string("none")
                                                : fuzz_text(live->second.etag);
    sip_packet p = publish(pick, body, etag);
    if (p.is_empty()) continue;
    bool existed = live != publishers.end();
    handle_publish(p);
    if (!existed && publishers.count(key)) {
      // The application answers: a password, none, or no such account.
      switch (pick % 3) {
        case 0:
          soap_send_password(
              str("<Index>201@h</Index><Username>201</Username>"
                  "<Password>pw</Password>"));
          break;
        case 1:
          soap_send_password(
              str("<Index>202@h</Index><Username>202</Username>"));
          break;
        default: soap_send_password(str("<Index>203@h</Index>"));
      }
    }
    // An Expires of 0 schedules the end at once: run it now. (A test for a
    // remaining time of exactly 0 missed an end looked at 1.5 ms late; the
    // next PUBLISH then made a new publication under a new tag.)
    end_due_publications();
    for (auto& [k, pub] : publishers) {
      auto seen = tags.find(k);
      if (seen != tags.end())
        fuzz_check(seen->second == pub.etag, "the tag stays for the life");
      tags[k] = pub.etag;
    }
    for (auto it = tags.begin(); it != tags.end();)
      it = publishers.count(it->first) ? std::next(it) : tags.erase(it);
  }
  for (int code : codes)
    fuzz_check(code == 200 || code == 400 || code == 401 || code == 404 ||
                   code == 412 || code == 489,
               "an answer of the PUBLISH set");
  codes.clear();
  publishers.clear();
  ctrl_queue_mutex.lock();
  ctrl_queue.clear();
  ctrl_queue_mutex.unlock();
  srv_run_mutex.unlock();
  return 0;
}
