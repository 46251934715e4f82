/*
 * Fills the table through which call control reaches voicemail, and routes one bus message to its
 * handler. Calls then go from call control through a table entry into the mailbox, message, e-mail
 * or waiting-indication code included here. The function only assigns; no voicemail work happens
 * until an entry is called. Nothing here takes a lock, so it has to finish before another thread
 * reads the table.
 */
#include "voicemail/entries.h"

#include "bus/dispatch.h"
#include "bus/messages/recording.h"
#include "callcontrol/voicemail_entries.h"
#include "voicemail/email_address.h"
#include "voicemail/email_templates.h"
#include "voicemail/mail_spool.h"
#include "voicemail/mailbox.h"
#include "voicemail/message_files.h"
#include "voicemail/message_store.h"
#include "voicemail/mwi.h"
#include "voicemail/notice_emails.h"
#include "voicemail/system_email.h"
#include "voicemail/trace_email.h"

void fill_voicemail_entries() {
  set_ctrl_soap_handler(file_written_message::name, on_file_written);
  // Mailbox methods need an object, so these entries take its key and look the mailbox up on each
  // call. The lambdas capture nothing, so the table holds no reference to a mailbox that could
  // outlive it.
  voicemail_calls.mailbox_start = [](const str& key, bool owner) {
    mailbox(key).start(owner);
  };
  voicemail_calls.mailbox_start_greeting = [](const str& key) {
    mailbox(key).start_greeting();
  };
  voicemail_calls.mailbox_on_hangup = [](const str& key) {
    mailbox(key).on_hangup();
  };
  voicemail_calls.mailbox_on_media_end = [](const str& key) {
    mailbox(key).on_media_end();
  };
  voicemail_calls.mailbox_on_dtmf = [](const str& key, const str& digit) {
    mailbox(key).on_dtmf(digit);
  };
  voicemail_calls.mailbox_on_timeout = [](const str& key, const str& name) {
    mailbox(key).on_timeout(name);
  };
  // From here on the entries are free functions, assigned without a wrapper; changing the
  // parameters of one means changing its table entry too.
  voicemail_calls.set_diversion = set_diversion;
  voicemail_calls.new_recording_message = new_recording_message;
  voicemail_calls.send_mwi = send_mwi;
  voicemail_calls.mwi_body = mwi_body;
  voicemail_calls.send_event_to_registrations = send_event_to_registrations;
  voicemail_calls.send_system_email = send_system_email;
  voicemail_calls.send_extension_status_email = send_extension_status_email;
  voicemail_calls.send_missed_call_email = send_missed_call_email;
  voicemail_calls.send_trace_email = send_trace_email;
  voicemail_calls.send_call_trace_email = send_call_trace_email;
  voicemail_calls.send_welcome_email = send_welcome_email;
  voicemail_calls.send_cdr_email = send_cdr_email;
  voicemail_calls.delete_message = delete_message;
  voicemail_calls.get_email_template = get_email_template;
  voicemail_calls.expand_email_template = expand_email_template;
  voicemail_calls.html_title = html_title;
  voicemail_calls.send_email_to_account = send_email_to_account;
  voicemail_calls.send_email_to_address = send_email_to_address;
  voicemail_calls.parse_email_address = parse_email_address;
}
