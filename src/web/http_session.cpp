/*
 * Keeps the web sessions in one map by id, each with a timer that erases its own entry. Creating a
 * session stores it, starts the timer and points the request at the entry; refreshing sets the
 * timer again. A request holds an iterator into the map, so it must not use its session after that
 * id is removed.
 */
#include "web/http_session.h"

#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/log.h"
#include "foundation/text_util.h"
#include "sip/params.h"
#include "web/dictionary.h"
#include "web/http_request.h"

http_session_map http_sessions;

str new_http_session_id() {
  return secret_random_alnum(http_session_id_length);
}

int http_session_lifetime() {
  // A setting that reads as 0 or less gives an hour; 1 is the smallest value taken as it is.
  int seconds = get_setting(setting_session_timeout).to_int();
  return seconds < 1 ? 3600 : seconds;
}

void schedule_http_session_expiry(http_session& session, const str& id,
                                  int seconds) {
  session.expiry.set(http_thread_queue, rtimestamp::from_s(seconds),
                     callback(remove_http_session, id));
}

void create_http_session(http_request& request, const http_session& session,
                         const str& id) {
  http_session& stored = http_sessions[id];
  // An id already stored reuses its entry, so the old timer is stopped before the contents change.
  stored.expiry.clear();
  stored.level = session.level;
  stored.page = session.page;
  stored.variables = session.variables;
  stored.arguments = session.arguments;
  // Must follow the copy of variables, which would overwrite "lang" and "langsel".
  select_language(get_setting(setting_languages_web), stored.variable("lang"),
                  stored.variable("langsel"));
  schedule_http_session_expiry(stored, id, http_session_lifetime());
  // Map iterators stay valid while other sessions come and go.
  request.session = http_sessions.find(id);
  request.session_id = id;
}

void refresh_http_session(http_request& request, const str& id) {
  if (!request.has_session()) return;
  schedule_http_session_expiry(request.session->second, id,
                               http_session_lifetime());
}

void remove_http_session(const str& id) {
  // An id is a login: the log shows its start only.
  if (log_enabled(log_web, 8)) {
    str shown = id.left(4);
    shown += str("...");
    log_write(log_web, 8, str::format("Remove http session %s", &shown),
              str::null);
  }
  http_sessions.erase(id);
}

int http_session_count() { return int(http_sessions.size()); }

str cookie_session_value(const str& cookie_header) {
  if (cookie_header.empty()) return str();
  return param_value(cookie_header, str("session"), ';');
}

str cookie_session_id(const str& cookie_header) {
  return cookie_session_value(cookie_header).word(0, str(" "));
}
