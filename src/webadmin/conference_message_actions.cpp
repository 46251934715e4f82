// The portal's actions on scheduled conferences and voicemail messages.
#include "callcontrol/voicemail_entries.h"
#include "config/schema.h"
#include "foundation/log.h"
#include "services/conference.h"
#include "services/conference_schedules.h"
#include "web/http_request.h"
#include "web/web_hooks.h"
#include "webadmin/domain_actions.h"
#include "webadmin/trunk_actions.h"

namespace {

// The schedule of the value, when the session's account (one of the
// session's domain) is its moderator; else 0.
int moderated_schedule(form_context& c) {
  // Shared gate of the three actions on an existing schedule. A value that is not positive or
  // names no row gives 0, as does an account outside the session's domain, so callers need to test
  // only for 0.
  int s = c.value.to_int();
  int id = c.session.variable_int(str("id"));
  if (s <= 0 || !schedules.row_exists(s) || !account_in_session_domain(c))
    return 0;
  // Compared as text with the number's decimal form, so a schedule with an empty moderator matches
  // no account.
  return schedules.get(s, col_moderator) == str(id, 1) ? s : 0;
}

void not_moderator(const char* text) {
  if (log_enabled(log_app, 2)) log_write(log_app, 2, str(text), str::null);
}

}  // namespace

// The account comes from the session's "id" and not from a form field; the other values are passed
// on as submitted.
void action_addconf(form_context& c) {
  auto f = [&c](const char* name) { return form_field(c.fields, name); };
  create_scheduled_conference(c.session.variable(str("id")), f("room"),
                              f("date"), f("start"), f("end"), f("name"),
                              f("emails"), f("record"));
}

void action_delete_conf(form_context& c) {
  int s = moderated_schedule(c);
  if (s == 0) {
    not_moderator(
        "Cannot delete conference because ID does not match "
        "moderator ID");
    return;
  }
  delete_conference_schedule(s);
}

void action_sched_conf(form_context& c) {
  int s = moderated_schedule(c);
  if (s == 0) {
    not_moderator(
        "Cannot send conference invitations because ID does not "
        "match moderator ID");
    return;
  }
  // The invitations go out before the calendar text is built, so they are sent even when that text
  // turns out empty and the function returns without a reply.
  send_conference_requests(s);
  str text = conference_calendar_text(s);
  if (text.empty()) return;
  c.request.send_ok(text, str("text/calendar;charset=\"utf-8\""), true);
  c.answered = true;
}

// Unlike deleting and inviting, a refusal here writes no log line and leaves c.answered as it was.
void action_load_conf(form_context& c) {
  int s = moderated_schedule(c);
  if (s == 0) return;
  str name = conference_recording_name(schedules.get(s, col_mpin));
  if (name.empty()) return;
  // Takes over the result of send_file, so the request counts as answered only when that returns
  // true.
  c.answered = c.request.send_file(name, str("audio/wav"));
}

void action_msgdel(form_context& c) {
  int m = c.value.to_int();
  int a = c.session.variable_int(str("id"));
  if (m <= 0 || !messages.row_exists(m) || !account_in_session_domain(c))
    return;
  // The message must belong to the session's account; one of another mailbox stays untouched.
  if (messages.get(m, col_user) != str(a, 1)) return;
  voicemail_calls.delete_message(m);
  // Runs after the deletion, so that the mailbox's waiting indication is updated without the
  // removed message.
  web_hooks.mailbox_update_mwi(a);
}
