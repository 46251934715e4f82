// Stand-ins for the parts of the services not built yet.
#include "foundation/log.h"
#include "foundation/stand_in_log.h"
#include "services/conference_schedules.h"
#include "services/instant_messages.h"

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
