// libFuzzer target: server replies, cut into chunks of any size, fed to the
// SMTP client from any state and with any offered capabilities. Properties:
// the state stays 1 to 14, every command sent is one of the dialogue's, and
// no log line holds the password or a credential in base64.
#include <string>

#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/encoding.h"
#include "foundation/log.h"
#include "fuzz_check.h"
#include "voicemail/smtp_client.h"

namespace {

const std::string user = "fuzz-user-name";
const std::string password = "fuzz-secret-pass";

bool allowed_command(const std::string& c) {
  static const char* const fixed[] = {"EHLO localhost",
                                      "STARTTLS",
                                      "AUTH LOGIN",
                                      "[credentials]",
                                      "DATA",
                                      "QUIT",
                                      "MAIL FROM:<f@x.test>",
                                      "RCPT TO:<t@x.test>"};
  for (const char* f : fixed)
    if (c == f) return true;
  return c.rfind("From:", 0) == 0;  // the message text's header block
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  log_up = true;
  set_log_level(9);
  set_log_category(log_email, true);
  set_log_length(-1);
  // No writer thread drains the pending lines here: they are dropped with
  // the entries, or every run would add its lines to them.
  log_mutex.lock();
  log_entries.clear();
  log_pending.clear();
  log_mutex.unlock();
  setting_values[setting_smtp_starttls] = (data[1] & 8) ? str::t : str::f;
  smtp_session s;
  s.message.from = str("<f@x.test>");
  s.message.to = str("<t@x.test>");
  if (data[1] & 1) {
    s.message.user = str(user.c_str());
    s.message.password = str(password.c_str());
  }
  s.message.auth_offered = data[1] & 2;
  s.message.starttls_offered = data[1] & 4;
  s.message.subject = str("S");
  s.message.content_type = str("text/plain");
  s.message.body = str("b\r\n");
  s.state = 1 + data[0] % 11;
  size_t pos = 2;
  while (pos < size && s.state < smtp_failed) {
    size_t chunk = 1 + data[pos] % 64;
    ++pos;
    if (chunk > size - pos) chunk = size - pos;
    smtp_client(s, str(data + pos, int(chunk)));
    pos += chunk;
    fuzz_check(s.state >= 1 && s.state <= 14, "the state stays 1 to 14");
  }
  std::string b64_user = fuzz_text(base64_encode(str(user.c_str()), 1 << 20));
  std::string b64_pass =
      fuzz_text(base64_encode(str(password.c_str()), 1 << 20));
  log_mutex.lock();
  for (const log_entry& e : log_entries) {
    // Received bytes are the server's own.
    if (fuzz_text(e.text).rfind("SMTP: Received ", 0) == 0) continue;
    std::string line = fuzz_text(e.text) + fuzz_text(e.extra);
    fuzz_check(line.find(password) == std::string::npos, "no password logged");
    fuzz_check(line.find(b64_pass) == std::string::npos,
               "no password in base64 logged");
    fuzz_check(line.find(b64_user) == std::string::npos,
               "no user in base64 logged");
    std::string text = fuzz_text(e.text);
    if (text.rfind("SMTP: Send ", 0) == 0)
      fuzz_check(allowed_command(text.substr(11)),
                 "only commands of the dialogue are sent");
  }
  log_mutex.unlock();
  return 0;
}
