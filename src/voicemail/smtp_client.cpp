// The SMTP client state machine and its reply parser.
#include "voicemail/smtp_client.h"

#include <set>

#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/encoding.h"
#include "foundation/log.h"
#include "voicemail/mime.h"

std::atomic<int> email_sent_count{0};
std::atomic<int> email_failed_count{0};
std::atomic<int> email_last_failed{0};

namespace {

const str ehlo("EHLO localhost\r\n");
const str prompt_user("VXNlcm5hbWU6");
const str prompt_password("UGFzc3dvcmQ6");
const str credentials_log("[credentials]");
const str trim_set(" \t\r\n");
// Credentials go on one base64 line however long they are.
const int one_line_groups = 1 << 24;

bool is_2xx(int code) { return code >= 200 && code <= 299; }
bool is_3xx(int code) { return code >= 300 && code <= 399; }
bool is_5xx(int code) { return code >= 500 && code <= 599; }

// Host names of the servers that finished STARTTLS. Mail thread only.
std::set<str> tls_servers;

void log_email_line(int level, const str& text) {
  if (log_enabled(log_email, level))
    log_write(log_email, level, text, str::null);
}

// Sends one command and logs it without its line end. The caller supplies the CR LF. Not for
// credentials, because the whole command reaches the log.
void send_command(smtp_session& s, const str& command) {
  s.send(command, trim_right(command, trim_set));
}

void send_mail_from(smtp_session& s) {
  send_command(s, str("MAIL FROM:") + smtp_path(s.message.from) + str::crlf);
  s.state = smtp_wait_mail;
}

// A refused reply: 4xx is worth another attempt, anything else gives up.
void fail(smtp_session& s, int code) {
  log_email_line(5, str::format("SMTP Server returned %d", code));
  s.state = code >= 400 && code <= 499 ? smtp_aborted : smtp_failed;
}

// Called after a 2xx reply to STARTTLS. tls_active and tls are both set before EHLO goes out,
// because send encrypts only when it finds both; otherwise this EHLO would leave in the clear.
void start_tls(smtp_session& s) {
  // What came after the reply in the clear is not the TLS server's.
  if (!s.input.empty()) {
    log_email_line(3, str("SMTP: bytes after the reply to STARTTLS dropped"));
    s.input.clear();
  }
  s.message.tls_active = true;
  // An offer of AUTH read in the clear does not count. Credentials go out only when the reply to
  // the EHLO inside TLS offers it again.
  s.message.auth_offered = false;
  s.tls = std::make_unique<tls_session>(true);
  if (!s.server_host.empty()) s.tls->set_peer_name(s.server_host);
  send_command(s, ehlo);
  s.state = smtp_wait_tls_ehlo;
}

// Whether the server finished STARTTLS before and TLS is wanted: then a
// session without TLS may be one whose STARTTLS was stripped.
bool tls_expected(const smtp_session& s) {
  return get_setting(setting_smtp_starttls) == str::t &&
         tls_servers.count(s.server_host) != 0;
}

void refuse_without_tls(smtp_session& s) {
  log_email_line(2, str::format("SMTP: %s offered STARTTLS before and does "
                                "not now; the message waits",
                                &s.server_host));
  s.state = smtp_aborted;
}

void send_auth_or_mail(smtp_session& s) {
  if (s.message.auth_offered && !s.message.user.empty()) {
    send_command(s, str("AUTH LOGIN\r\n"));
    s.state = smtp_wait_auth;
  } else {
    send_mail_from(s);
  }
}

// Logs a fixed placeholder, so that neither the user name nor the password is written by send.
void send_credential(smtp_session& s, const str& value) {
  s.send(base64_encode(value, one_line_groups) + str::crlf, credentials_log);
}

// Takes one step of the dialogue. code answers the command that led to the present state; a branch
// checks it, sends the next command and sets the state that waits for its reply. prompt matters
// only in smtp_wait_auth.
void act_on_reply(smtp_session& s, int code, const str& prompt) {
  // A temporary refusal in any state is worth another attempt.
  if (code >= 400 && code <= 499 && s.state < smtp_failed) return fail(s, code);
  switch (s.state) {
    case smtp_wait_greeting:
      if (!is_2xx(code)) return fail(s, code);
      send_command(s, ehlo);
      s.state = smtp_wait_ehlo;
      return;
    case smtp_wait_ehlo:
      // smtp_client sets starttls_offered only while the setting allows TLS. The flag stays set
      // after the switch, but only this state reads it, so STARTTLS is not sent a second time.
      if (is_2xx(code) && s.message.starttls_offered) {
        send_command(s, str("STARTTLS\r\n"));
        s.state = smtp_wait_starttls;
      } else if (is_2xx(code)) {
        if (tls_expected(s)) return refuse_without_tls(s);
        send_auth_or_mail(s);
      } else if (is_5xx(code)) {
        send_command(s, ehlo);
        s.state = smtp_wait_second_ehlo;
      } else {
        fail(s, code);
      }
      return;
    case smtp_wait_second_ehlo:
      if (!is_2xx(code)) return fail(s, code);
      if (tls_expected(s)) return refuse_without_tls(s);
      return send_mail_from(s);
    case smtp_wait_starttls:
      if (is_2xx(code)) return start_tls(s);
      // Refused for good: as if it were not offered.
      log_email_line(5, str::format("SMTP: STARTTLS refused with %d", code));
      if (tls_expected(s)) return refuse_without_tls(s);
      return send_auth_or_mail(s);
    case smtp_wait_tls_ehlo:
      // The host is remembered here and not at the reply to STARTTLS, because only a reply read
      // through TLS shows that the handshake was completed.
      if (is_2xx(code)) tls_servers.insert(s.server_host);
      return send_auth_or_mail(s);
    case smtp_wait_auth:
      if (is_2xx(code)) return send_mail_from(s);
      if (!is_3xx(code)) return fail(s, code);
      // The state stays smtp_wait_auth while the server asks for the name and then the password; a
      // 2xx reply leads on to MAIL FROM. The prompts are compared as they arrive, without
      // decoding.
      if (prompt == prompt_user) send_credential(s, s.message.user);
      if (prompt == prompt_password) send_credential(s, s.message.password);
      return;
    case smtp_wait_mail:
      if (!is_2xx(code)) return fail(s, code);
      send_command(s, str("RCPT TO:") + smtp_path(s.message.to) + str::crlf);
      s.state = smtp_wait_rcpt;
      return;
    case smtp_wait_rcpt:
      if (!is_2xx(code)) return fail(s, code);
      send_command(s, str("DATA\r\n"));
      s.state = smtp_wait_data;
      return;
    case smtp_wait_data: {
      if (!is_3xx(code)) return fail(s, code);
      // Nothing is sent after this text, so mail_message_text has to supply the line with a single
      // dot that ends DATA.
      str text = mail_message_text(s.message, unsigned(time(nullptr)));
      int end = text.find(str("\r\n\r\n"));
      // The log gets the headers up to the first blank line, which keeps the body out of it. A
      // text without a blank line is logged whole.
      s.send(text, end < 0 ? text : text.left(end) + str("\r\n[...]"));
      s.state = smtp_wait_message;
      return;
    }
    case smtp_wait_message:
      if (!is_2xx(code)) return fail(s, code);
      send_command(s, str("QUIT\r\n"));
      s.state = smtp_wait_quit;
      return;
    case smtp_wait_quit:
      if (!is_2xx(code)) return fail(s, code);
      log_email_line(
          8, str::format("Sucessfully sent email to %s", &s.message.to));
      s.state = smtp_sent;
      return;
    default:
      log_email_line(0, str("SMTP: Illegal state"));
      s.state = smtp_failed;
  }
}

}  // namespace

void smtp_session::send(const str& text, const str& log_text) {
  log_email_line(8, str("SMTP: Send ") + log_text);
  if (!message.tls_active || !tls) {
    connection.send(text);
    return;
  }
  tls->write(text);
  str out = tls->take_output();
  if (!out.empty()) connection.send(out);
}

// An empty result means either that no line is complete or that the line held nothing but CR LF. A
// caller that must tell these apart looks for CR LF first, as smtp_parse_reply does.
str smtp_take_line(str& input) {
  int end = input.find(str::crlf);
  if (end < 0) return str::null;
  str line = input.left(end);
  input = input.substr(end + 2);
  return line;
}

int smtp_parse_reply(str& input, bool& auth, bool& starttls,
                     bool starttls_allowed) {
  str text;
  return smtp_parse_reply(input, auth, starttls, starttls_allowed, text);
}

// Lines are consumed even when the reply is unfinished, so what they announced survives only in
// auth and starttls. These are set here and never cleared; the caller does that after a complete
// reply. "250-AUTH LOGIN" sets auth and the loop goes on; "250 HELP" then ends the reply with code
// 250 and text "HELP".
int smtp_parse_reply(str& input, bool& auth, bool& starttls,
                     bool starttls_allowed, str& text) {
  while (true) {
    if (input.find(str::crlf) < 0) return 0;
    str line = smtp_take_line(input);
    if (line.length() > 4 && line.left(3) == "250") {
      str word = line.substr(4).word(0, str(" \t"));
      if (word == "AUTH") auth = true;
      if (word == "STARTTLS" && starttls_allowed) starttls = true;
    }
    bool three_digits = line.length() == 3 && line.is_number();
    if ((line.length() > 3 && line[3] == ' ') || three_digits) {
      text = line.length() > 4 ? line.substr(4) : str();
      return line.left(3).to_int();
    }
  }
}

void smtp_client(smtp_session& s, const str& received) {
  log_email_line(8, str("SMTP: Received ") + received);
  s.input += received;
  bool allowed = get_setting(setting_smtp_starttls) == str::t;
  // Capabilities of a reply split over several chunks count once its final
  // line is there; several replies in one chunk are taken in turn.
  while (s.state < smtp_failed) {
    int end = s.input.find(str::crlf);
    // An unfinished line counts with all its bytes so far, so a server that never sends CR LF
    // cannot make input grow without end. 4096 bytes pass, 4097 end the attempt.
    if ((end < 0 ? s.input.length() : end) > smtp_line_limit) {
      log_email_line(3, str::format("SMTP: reply line longer than %d bytes",
                                    smtp_line_limit));
      s.state = smtp_aborted;
      return;
    }
    str prompt;
    int code = smtp_parse_reply(s.input, s.noted_auth, s.noted_starttls,
                                allowed, prompt);
    if (code == 0) return;
    // The 64th reply is still acted on; the 65th ends the attempt.
    if (++s.replies > smtp_reply_limit) {
      log_email_line(
          3, str::format("SMTP: more than %d replies", smtp_reply_limit));
      s.state = smtp_aborted;
      return;
    }
    if (s.noted_auth) s.message.auth_offered = true;
    if (s.noted_starttls) s.message.starttls_offered = true;
    s.noted_auth = s.noted_starttls = false;
    act_on_reply(s, code, trim(prompt, trim_set));
  }
}

void smtp_forget_tls_servers() { tls_servers.clear(); }

str angle_address(const str& text) {
  if (text.empty() || text[0] == '<') return text;
  return str("<") + text + str(">");
}

str smtp_path(const str& address) {
  if (address.empty()) return address;
  int last_quote = -1, quotes = 0, last_open = -1;
  for (int i = 0; i < address.length(); ++i) {
    if (address[i] == '"') {
      last_quote = i;
      ++quotes;
    }
    if (address[i] == '<') last_open = i;
  }
  // A quoted name may itself contain angle brackets, so the search starts after the last quote:
  // with quotes at positions 0 and 4, the address is taken from position 5 on.
  if (address[0] == '"' && quotes >= 2)
    return angle_address(trim(address.substr(last_quote + 1), trim_set));
  // Without a quoted name the last opening bracket counts. If no closing one follows it, the whole
  // text goes to angle_address below.
  if (last_open >= 0) {
    int close = last_open;
    while (close < address.length() && address[close] != '>') ++close;
    if (close < address.length())
      return address.substr(last_open, close - last_open + 1);
  }
  return angle_address(address);
}
