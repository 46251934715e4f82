// One outgoing e-mail and the mail spool: every e-mail is queued as one file
// "spool/%07d-%02d.msg" (sequence number, failed attempts so far) that the
// mail thread delivers; "spool/index.txt" holds the last sequence number.
#pragma once

#include <atomic>

#include "foundation/mutex.h"
#include "foundation/str.h"

// Guards "spool/index.txt" and the creation and renaming of spool files. A
// leaf lock below ctrl_run_mutex.
extern mutex spool_mutex;
// Signalled after each message queued: wakes the mail thread.
extern semaphore spool_sema;
// Counts the messages queued since start (raised under spool_mutex): the
// mail thread looks at the spool directory again when it changed.
extern std::atomic<unsigned> spool_generation;

extern const str spool_folder;      // "spool"
extern const str spool_index_path;  // "spool/index.txt"

struct mail_message {
  str from;               // sender, normal form
  str to;                 // one recipient, normal form
  str user;               // AUTH LOGIN user; empty: no authentication
  str password;           // AUTH LOGIN password
  str subject;            // UTF-8, not encoded
  str content_type;       // Content-Type value with its parameters
  str body;               // may hold file reference parts until delivery
  str transfer_encoding;  // empty: no Content-Transfer-Encoding header
  // State of one delivery attempt; never spooled.
  bool auth_offered = false;
  bool starttls_offered = false;
  bool tls_active = false;
  int domain = 0;  // domains row, 0 for none

  // The spool file text: the header lines (User, Password, Domain and
  // Content-Transfer-Encoding only when set), an empty line, the body.
  str spool_text() const;
  // Reads a spool file text into a new message: keys compared exactly,
  // unknown keys ignored, the body from after the first empty line.
  static mail_message from_spool_text(const str& text);
};

// The subject as one line: each run of CR, LF and tabs becomes one blank,
// NUL is dropped.
str subject_line(const str& subject);

// Spool file name of a sequence number and a count of failed attempts.
str spool_file_name(int sequence, int attempts);

// Takes the next sequence number whose "-00" to "-99" names are all free,
// writes it to the index and returns it. Caller holds spool_mutex.
int spool_next_sequence();

// Queues one message with these values, the subject through subject_line.
// False when from or to is empty ("Dont send email because To/From header
// is empty", 4, 8), when a header value other than the subject holds CR, LF
// or NUL ("Dont spool email: line break in a header field", 4, 3), or when
// the file could not be written. Takes spool_mutex; signals spool_sema.
bool spool_email(int domain, const str& from, const str& to, const str& user,
                 const str& password, const str& subject,
                 const str& content_type, const str& transfer_encoding,
                 const str& body);

// One message per address of the account's extension column email_address
// (";"-separated), with the sender and credentials of the account's domain,
// or of the settings when email_global is "true". Unparseable addresses are
// skipped. False when nothing could be sent or any spool_email failed.
// Caller holds ctrl_run_mutex.
bool send_email_to_account(int account, const str& subject,
                           const str& content_type,
                           const str& transfer_encoding, const str& body);

// One message to one address (not split at ";") with the sender and
// credentials of the domain (0: only the settings with email_global).
// Caller holds ctrl_run_mutex.
bool send_email_to_address(int domain, const str& address, const str& subject,
                           const str& content_type,
                           const str& transfer_encoding, const str& body);
