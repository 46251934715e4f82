// Stand-ins until the call services are built: each writes one line
// (category 3, level 9) with its name and the leg; a call handed to a
// service not built yet then ends at once with 480 "Temporarily
// Unavailable".
#include "callcontrol/call_ending.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "foundation/stand_in_log.h"
#include "services/conference.h"
#include "services/conference_schedules.h"
#include "services/instant_messages.h"
#include "sip/status_codes.h"

namespace {
void pending(const char* name, const str& what) {
  if (!log_enabled(log_app, 9)) return;
  str n(name);
  log_write(log_app, 9, str::format("Stand-in %s: %s", &n, &what), str::null);
}
// Ends the call handed to a service that is not built yet.
void unavailable(const str& key) {
  hangup_call_of_key(key, sip_temporarily_unavailable,
                     c_temporarily_unavailable);
}
}  // namespace

void delete_conference_schedule(int) {}

conference::conference(const str& k) : key(k) {}
void conference::start() {
  pending("conference::start", key);
  unavailable(key);
}

void conference::on_hangup() { pending("conference::on_hangup", key); }
void conference::on_media_end() { pending("conference::on_media_end", key); }
void conference::on_dtmf(const str& digit) {
  pending("conference::on_dtmf", key + " " + digit);
}

// No page waits for instant messages yet, so a message is not kept.
void deliver_instant_message(int account, const str&) {
  if (log_enabled(log_web, 9))
    log_write(log_web, 9,
              str::format("Stand-in deliver_instant_message: %d", account),
              str::null);
}

// ---- Web page values ----------------------------------------------------
// Each writes "Stand-in NAME: ARG|..." (category 5, level 9) and returns the
// empty text: the page shows nothing in its place.

str conference_list_html(std::map<str, str>&, const str& user) {
  log_stand_in(log_web, "conference_list_html", {user});
  return str();
}
str conference_select_html(int account, const str& id, const str& label) {
  log_stand_in(log_web, "conference_select_html",
               {stand_in_number(account), id, label});
  return str();
}
