/*
 * Supplies the function table through which other code calls voicemail, filled with defaults for
 * when no voicemail library has set its own. Most defaults log their arguments through unset and
 * return; those with a result return an empty text or false, so callers see that nothing was made
 * or sent. Starting a mailbox is the one default that acts on a call: it hangs up. The shared
 * table voicemail_calls begins as a copy of these defaults, and its members can be replaced one by
 * one.
 */
#include "callcontrol/voicemail_entries.h"

#include "callcontrol/call_ending.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "sip/status_codes.h"

namespace {

// One line (category 3, level 9) naming the entry and its arguments.
void unset(const char* name, const str& what) {
  if (!log_enabled(log_app, 9)) return;
  // The format's %s takes the address of a str, so the plain C string is first put into one.
  str n(name);
  log_write(log_app, 9, str::format("Stand-in %s: %s", &n, &what), str::null);
}

// No mailbox answers: the caller learns that the party is unavailable, and
// nothing pretends to answer.
void end_mailbox_call(const str& key, bool owner) {
  // The owner flag reaches only the log line; the call ends with the same status either way.
  unset("mailbox::start", str::format("%s %d", &key, owner ? 1 : 0));
  hangup_call_of_key(key, sip_temporarily_unavailable,
                     c_temporarily_unavailable);
}

// No mail spool: the message is logged with what it held and not queued.
bool email_not_sent(const str& to, const str& subject, const str& type,
                    const str& body) {
  // Subject, content type and body go into the log entry's detail text, one after the other. The
  // result is false whether or not the line is logged.
  if (log_enabled(log_email, 5))
    log_write(log_email, 5,
              str::format("E-mail to %s not sent: no mail spool yet", &to),
              subject + "\r\n" + type + "\r\n" + body);
  return false;
}

}  // namespace

// The lambdas must capture nothing, or they would not convert to the plain function pointers of
// the struct. The struct gives its members no initial values, so a member added there needs a
// default here too; without one its pointer is indeterminate and calling it is undefined.
voicemail_entries default_voicemail_entries() {
  voicemail_entries e;
  e.mailbox_start = end_mailbox_call;
  e.mailbox_start_greeting = [](const str& key) {
    // Greeting recording is the owner's business, so it is logged with owner 1 and ends the call
    // as mailbox_start does.
    end_mailbox_call(key, true);
  };
  e.mailbox_on_hangup = [](const str& key) {
    unset("mailbox::on_hangup", key);
  };
  e.mailbox_on_media_end = [](const str& key) {
    unset("mailbox::on_media_end", key);
  };
  e.mailbox_on_dtmf = [](const str& key, const str& digit) {
    unset("mailbox::on_dtmf", key + " " + digit);
  };
  e.mailbox_on_timeout = [](const str& key, const str& name) {
    unset("mailbox::on_timeout", key + " " + name);
  };
  e.set_diversion = [](int call_row, int account, const str& reason) {
    unset("set_diversion", str::format("%d %d %s", call_row, account, &reason));
  };
  e.new_recording_message = [](int call_row, int account, const str& kind) {
    unset("new_recording_message",
          str::format("%d %d %s", call_row, account, &kind));
    // An empty file name tells the caller that there is no file to record to.
    return str::null;
  };
  // This entry and the next two do nothing and log nothing.
  e.send_mwi = [](int, int) {};
  e.mwi_body = [](int) { return str(); };
  e.send_event_to_registrations = [](int, int, const str&, const str&,
                                     const str&) {};
  // Logs directly instead of through unset, because the body goes along as the entry's detail
  // text.
  e.send_system_email = [](int event_setting, const str& subject,
                           const str& body) {
    if (log_enabled(log_app, 9))
      log_write(log_app, 9,
                str::format("Stand-in send_system_email: %d %s", event_setting,
                            &subject),
                body);
  };
  e.send_extension_status_email = [](int account) {
    unset("send_extension_status_email", str(account, 1));
  };
  e.send_missed_call_email = [](int account, int call_row) {
    unset("send_missed_call_email", str::format("%d %d", account, call_row));
  };
  // Logs to the e-mail category at level 5, so it shows at a lower log level than the entries that
  // use unset.
  e.send_trace_email = [](int cdr_row, int account) {
    if (log_enabled(log_email, 5))
      log_write(log_email, 5,
                str::format("Trace e-mail for cdr row %d to account %d not "
                            "sent: no mail spool yet",
                            cdr_row, account),
                str::null);
  };
  e.send_call_trace_email = [](int account) {
    unset("send_call_trace_email", str(account, 1));
    return false;
  };
  e.send_welcome_email = [](int account) {
    unset("send_welcome_email", str(account, 1));
  };
  e.send_cdr_email = [](int domain, int account, const str& addresses) {
    unset("send_cdr_email",
          str::format("%d %d %s", domain, account, &addresses));
  };
  e.delete_message = [](int row) { unset("delete_message", str(row, 1)); };
  e.get_email_template = [](int, const str&) { return str(); };
  // The variables are left as they are, although the signature lets an implementation set them.
  e.expand_email_template = [](const str&, std::map<str, str>&, const str&) {
    return str();
  };
  e.html_title = [](const str&) { return str(); };
  // The unnamed argument is the transfer encoding, which is not logged.
  e.send_email_to_account = [](int account, const str& subject, const str& type,
                               const str&, const str& body) {
    return email_not_sent(str(account, 1), subject, type, body);
  };
  e.send_email_to_address = [](int, const str& address, const str& subject,
                               const str& type, const str&, const str& body) {
    return email_not_sent(address, subject, type, body);
  };
  e.parse_email_address = [](const str&, str& name, str& address) {
    // Clearing both outputs keeps a caller from reading values left over from an earlier parse.
    name.clear();
    address.clear();
    return false;
  };
  return e;
}

// Filled during static initialisation, whose order across source files is not fixed: a static
// initialiser elsewhere may still find null pointers here.
voicemail_entries voicemail_calls = default_voicemail_entries();
