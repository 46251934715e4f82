// The mail spool: spool file texts, queueing, and the senders that fill in
// the sender and credentials of a domain or of the settings.
#include "voicemail/mail_spool.h"

#include <unistd.h>

#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "foundation/text_util.h"
#include "voicemail/email_address.h"

mutex spool_mutex;
semaphore spool_sema;
std::atomic<unsigned> spool_generation{0};
const str spool_folder("spool");
const str spool_index_path("spool/index.txt");

namespace {

const str trim_set(" \t\r\n");
// The highest failure count a spool name can carry: the mail thread removes a file that fails at
// 50 instead of renaming it to 51.
const int max_attempts_in_name = 50;

str header_field(const char* key, const str& value) {
  return str(key) + str(": ") + value + str::crlf;
}

// Each header ends at its line break, so a break inside a value would begin another header or, as
// an empty line, start the body early.
bool has_line_break(const str& value) {
  for (int i = 0; i < value.length(); ++i)
    if (value[i] == '\r' || value[i] == '\n' || value[i] == 0) return true;
  return false;
}

}  // namespace

str subject_line(const str& subject) {
  str out;
  bool in_run = false;
  for (int i = 0; i < subject.length(); ++i) {
    unsigned char c = subject[i];
    // Skipped before the run test, so a NUL between two breaks does not split their run: CR, NUL,
    // LF still gives one blank.
    if (c == 0) continue;
    bool breaking = c == '\r' || c == '\n' || c == '\t';
    if (breaking && in_run) continue;
    // Only CR, LF and tab count as a run; ordinary blanks are copied one by one. "a\r\n\tb"
    // becomes "a b", while "a \r\nb" keeps its own blank and gets a second one.
    in_run = breaking;
    out += breaking ? ' ' : char(c);
  }
  return out;
}

namespace {

// Tries the names with 0 to 50 failures, both ends included, because a waiting mail may have been
// renamed after failed attempts.
bool sequence_taken(int sequence) {
  for (int rr = 0; rr <= max_attempts_in_name; ++rr) {
    str name = spool_file_name(sequence, rr);
    if (access(name.c_str(), F_OK) == 0) return true;
  }
  return false;
}

bool use_global_settings() {
  return get_setting(setting_email_global) == str::t;
}

// Sender and credentials of the domain or of the settings.
void sender_of_domain(int domain, str& from, str& user, str& password) {
  // The settings win over the domain's own values. With email_global not "true" and domain 0
  // nothing is assigned, so the caller's empty sender stays empty and the mail is refused. When
  // email_global is "true" at delivery, the mail thread puts in the settings' values of that
  // moment.
  if (use_global_settings()) {
    from = get_setting(setting_email_from);
    user = get_setting(setting_email_user);
    password = get_setting(setting_email_pass);
  } else if (domain > 0) {
    from = domains.get(domain, col_email_from);
    user = domains.get(domain, col_email_user);
    password = domains.get(domain, col_email_pass);
  }
}

// The level of the line that says why a mail had no sender: shown at the
// default log level.
constexpr int no_sender_log_level = 4;

// Why a mail of the domain has no sender, naming the setting to set.
void log_no_sender(int domain) {
  // Checked first so that the domain lookup and the formatting are spared when the line would not
  // be written.
  if (!log_enabled(log_email, no_sender_log_level)) return;
  str text;
  if (use_global_settings()) {
    text = str(
        "No valid source address for sending email to user: set the setting "
        "email_from (email_global is \"true\": the settings' sender is "
        "used)");
  } else {
    str name =
        log_escape(domains.get(domain, col_name), log_outside_text_bytes);
    text = str::format(
        "No valid source address for sending email to user: set email_from "
        "of the domain %s, or email_global to \"true\" to use the setting "
        "email_from",
        &name);
  }
  log_write(log_email, no_sender_log_level, text, str::null);
}

void log_no_destination() {
  if (!log_enabled(log_email, 8)) return;
  log_write(log_email, 8,
            str("No valid destination address for sending email to user"),
            str::null);
}

}  // namespace

str mail_message::spool_text() const {
  str out = header_field("From", from) + header_field("To", to);
  if (!user.empty()) out += header_field("User", user);
  if (!password.empty()) out += header_field("Password", password);
  // Left out for 0, which is also the default that from_spool_text starts from, so both forms read
  // back the same.
  if (domain != 0) out += str::format("Domain: %d\r\n", domain);
  out += header_field("Subject", subject);
  out += header_field("Content-Type", content_type);
  if (!transfer_encoding.empty())
    out += header_field("Content-Transfer-Encoding", transfer_encoding);
  // The empty line ends the headers; the body after it is written as it is and may hold empty
  // lines and colons.
  out += str::crlf;
  out += body;
  return out;
}

mail_message mail_message::from_spool_text(const str& text) {
  mail_message m;
  int pos = 0;
  while (pos < text.length()) {
    int end = pos;
    while (end < text.length() && text[end] != '\n') ++end;
    // Lines are split at LF, and the trim removes the CR that spool_text writes before it.
    str line = trim(text.substr(pos, end - pos), trim_set);
    // Steps past the LF. A last line without one puts pos at the end of the text, which ends the
    // loop.
    pos = end < text.length() ? end + 1 : end;
    if (line.empty()) {
      // pos already stands behind the empty line, so the body is taken whole and untrimmed.
      m.body = text.substr(pos);
      break;
    }
    // Only the first colon separates key and value: "Subject: Re: plan" gives the key "Subject"
    // and the value "Re: plan".
    int colon = 0;
    while (colon < line.length() && line[colon] != ':') ++colon;
    if (colon >= line.length()) continue;
    str key = line.left(colon);
    str value = trim(line.substr(colon + 1), trim_set);
    if (key == "From")
      m.from = value;
    else if (key == "To")
      m.to = value;
    else if (key == "User")
      m.user = value;
    else if (key == "Password")
      m.password = value;
    else if (key == "Domain")
      m.domain = value.to_int();
    else if (key == "Subject")
      m.subject = value;
    else if (key == "Content-Type")
      m.content_type = value;
    else if (key == "Content-Transfer-Encoding")
      m.transfer_encoding = value;
  }
  return m;
}

str spool_file_name(int sequence, int attempts) {
  // Zero padding gives a fixed width for usual numbers: sequence 12 after 3 failures is
  // "spool/0000012-03.msg".
  return str::format("spool/%07d-%02d.msg", sequence, attempts);
}

int spool_next_sequence() {
  int sequence = trim(read_file(spool_index_path, true), trim_set).to_int();
  // Keeps the first number handed out at 1 or above; the mail thread ignores files whose number is
  // 0.
  if (sequence < 0) sequence = 0;
  // The index alone is not relied on. With index 7 and a waiting "spool/0000008-02.msg", 8 is
  // passed over and 9 is returned, so no waiting mail is overwritten.
  do {
    ++sequence;
  } while (sequence_taken(sequence));
  write_file(str(sequence, 1), spool_index_path);
  return sequence;
}

bool spool_email(int domain, const str& from, const str& to, const str& user,
                 const str& password, const str& subject,
                 const str& content_type, const str& transfer_encoding,
                 const str& body) {
  if (from.empty() || to.empty()) {
    if (log_enabled(log_email, 8))
      log_write(log_email, 8,
                str("Dont send email because To/From header is empty"),
                str::null);
    return false;
  }
  // The subject is missing from this list because subject_line turns its breaks into blanks; the
  // other values are refused, not altered.
  const str* fields[] = {&from,     &to,           &user,
                         &password, &content_type, &transfer_encoding};
  for (const str* field : fields) {
    if (!has_line_break(*field)) continue;
    log_write(log_email, 3,
              str("Dont spool email: line break in a header field"), str::null);
    return false;
  }
  mail_message m;
  m.domain = domain;
  m.from = from;
  m.to = to;
  m.user = user;
  m.password = password;
  m.subject = subject_line(subject);
  m.content_type = content_type;
  m.transfer_encoding = transfer_encoding;
  m.body = body;
  // Held from choosing the number until its file exists; otherwise two senders could find the same
  // number free.
  spool_mutex.lock();
  make_parent_dirs(spool_index_path);
  int sequence = spool_next_sequence();
  bool written = write_file(m.spool_text(), spool_file_name(sequence, 0));
  // Raised after the write, so a scan that starts with the new count finds the file. A failed
  // write raises it too, which costs only another scan.
  ++spool_generation;
  spool_mutex.unlock();
  // Signalled after the unlock, so the woken mail thread need not wait for this caller to release
  // the lock.
  spool_sema.signal();
  return written;
}

bool send_email_to_account(int account, const str& subject,
                           const str& content_type,
                           const str& transfer_encoding, const str& body) {
  // An account of 0 or below is not looked up and ends in the refusal below, like an account
  // without a domain.
  int domain = account > 0 ? user_domain(account) : 0;
  if (domain <= 0) {
    if (log_enabled(log_email, 5))
      log_write(log_email, 5,
                str::format("Cannot send Email to user %d", account),
                str::null);
    return false;
  }
  str from, user, password;
  sender_of_domain(domain, from, user, password);
  from = normalize_email_address(from);
  if (from.empty()) {
    log_no_sender(domain);
    return false;
  }
  std::vector<str> items =
      split_to_list(get_extension_setting(account, col_email_address), ';');
  // Empty items, as in "a;;b", are passed over. This test catches a column with no address at all
  // before the loop starts.
  bool any = false;
  for (const str& item : items) any = any || !item.empty();
  if (!any) {
    log_no_destination();
    return false;
  }
  bool ok = true;
  int usable = 0;
  for (const str& item : items) {
    if (item.empty()) continue;
    str to = normalize_email_address(item);
    if (to.empty()) continue;
    // Counts addresses that survive normalization, whether or not queueing them works; a list of
    // unparseable ones ends at 0 and is reported as no destination.
    ++usable;
    // One failure does not stop the loop. False can therefore mean that some recipients were
    // queued, and repeating the call would mail those twice.
    if (!spool_email(domain, from, to, user, password, subject, content_type,
                     transfer_encoding, body))
      ok = false;
  }
  if (usable == 0) {
    log_no_destination();
    return false;
  }
  return ok;
}

bool send_email_to_address(int domain, const str& address, const str& subject,
                           const str& content_type,
                           const str& transfer_encoding, const str& body) {
  str from, user, password;
  sender_of_domain(domain, from, user, password);
  // The sender is settled before the address is looked at, so when both are unusable only the
  // missing sender is logged.
  from = normalize_email_address(from);
  if (from.empty()) {
    log_no_sender(domain);
    return false;
  }
  str to = normalize_email_address(address);
  if (to.empty()) {
    log_no_destination();
    return false;
  }
  return spool_email(domain, from, to, user, password, subject, content_type,
                     transfer_encoding, body);
}
