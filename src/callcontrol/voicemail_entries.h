// What call control, the services, the call records and the extension
// settings ask of voicemail, which lies above them all: the mailbox of a
// call and its events, messages and recordings, message-waiting NOTIFYs and
// the e-mails. The voicemail library sets the entries at start-up
// (process/hooks.cpp). Until then the defaults behave as voicemail's own
// stand-ins: each logs one line (category 3, level 9; the trace e-mail
// category 4, level 5), a mailbox call ends with 480 "Temporarily
// Unavailable", no message or e-mail is made. Set before the threads run;
// called with ctrl_run_mutex held.
#pragma once

#include <map>

#include "foundation/str.h"

struct voicemail_entries {
  // The mailbox dialogue of the call (leg key); owner for the owner's own
  // menu. Then the events of the call's leg.
  void (*mailbox_start)(const str& key, bool owner);
  // The extension of the call records its mailbox greeting.
  void (*mailbox_start_greeting)(const str& key);
  void (*mailbox_on_hangup)(const str& key);
  void (*mailbox_on_media_end)(const str& key);
  void (*mailbox_on_dtmf)(const str& key, const str& digit);
  void (*mailbox_on_timeout)(const str& key, const str& name);
  // Stores the Diversion value of the account with the reason in the call's
  // diversion column.
  void (*set_diversion)(int call_row, int account, const str& reason);
  // Creates a message of the kind ("rec": a recording on demand) for the
  // extension account; the file name the recording goes to, empty when none.
  str (*new_recording_message)(int call_row, int account, const str& kind);
  // The account's message-summary NOTIFY; with a registrations row (not 0),
  // to that subscription only.
  void (*send_mwi)(int account, int registration);
  // The message-summary body of the account's mailbox.
  str (*mwi_body)(int account);
  // One event body to a registrations row, or (0) to the account's
  // registrations of the event.
  void (*send_event_to_registrations)(int account, int registration,
                                      const str& event, const str& type,
                                      const str& body);
  // The e-mails: a system event (when the event setting is not "false"), the
  // extension status, a missed call (calls row), the trace of a cdr row.
  void (*send_system_email)(int event_setting, const str& subject,
                            const str& body);
  void (*send_extension_status_email)(int account);
  void (*send_missed_call_email)(int account, int call_row);
  void (*send_trace_email)(int cdr_row, int account);
  // The trace of the account's most recent call (false: no call record,
  // nothing sent); the welcome e-mail of a new extension.
  bool (*send_call_trace_email)(int account);
  void (*send_welcome_email)(int account);
  // The call history mail of the domain (or of one account of it) to the
  // ";"-separated addresses; a messages row deleted with its file.
  void (*send_cdr_email)(int domain, int account, const str& addresses);
  void (*delete_message)(int row);
  // E-mail texts and sending for the services below voicemail: the template
  // of the domain (0: the global one, else the built-in file); the template
  // text expanded with the variables (which it may set) for the template
  // name; the text of the title element of an HTML text; one message to
  // every address of an account, or to one address of a domain (false:
  // nothing queued); an address text parsed into name and address (false:
  // no address).
  str (*get_email_template)(int domain, const str& name);
  str (*expand_email_template)(const str& text, std::map<str, str>& variables,
                               const str& name);
  str (*html_title)(const str& html);
  bool (*send_email_to_account)(int account, const str& subject,
                                const str& content_type,
                                const str& transfer_encoding, const str& body);
  bool (*send_email_to_address)(int domain, const str& address,
                                const str& subject, const str& content_type,
                                const str& transfer_encoding, const str& body);
  bool (*parse_email_address)(const str& text, str& name, str& address);
};

// The entries in use; every member is set (never null).
extern voicemail_entries voicemail_calls;
voicemail_entries default_voicemail_entries();
