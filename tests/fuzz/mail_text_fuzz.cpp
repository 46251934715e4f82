// libFuzzer target: the mail texts. Address parsing (no result holds CR, LF
// or NUL), the spool text round trip, header encoding (no CR or LF but the
// fold), MIME splitting with file references (nothing read outside
// "recordings/"), template expansion and the title (the skip depth is 0
// after each).
#include <sys/stat.h>

#include <string>

#include "foundation/encoding.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "fuzz_check.h"
#include "voicemail/email_address.h"
#include "voicemail/email_templates.h"
#include "voicemail/mail_spool.h"
#include "voicemail/mime.h"

namespace {

// Content of outside.wav, which lies beside "recordings"; if its encoded form turns up in an
// expanded body, a file reference got out of that folder.
const char outside_data[] = "OUTSIDE-FILE-CONTENT-0123456789";

bool has_break(const str& s) {
  for (int i = 0; i < s.length(); ++i)
    if (s[i] == '\r' || s[i] == '\n' || s[i] == 0) return true;
  return false;
}

// One header value: trimmed, no line break.
str one_line(const str& s) {
  // Breaks are dropped before trimming, so a blank that stood in front of one goes too: "a \r\n"
  // becomes "a " and then "a".
  str out;
  for (int i = 0; i < s.length(); ++i)
    if (s[i] != '\r' && s[i] != '\n' && s[i] != 0) out += char(s[i]);
  return trim(out, str(" \t"));
}

// Overlapping matches count, since the search resumes one character after each hit: "aaa" holds
// "aa" twice.
size_t occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t p = text.find(part); p != std::string::npos;
       p = text.find(part, p + 1))
    ++n;
  return n;
}

void files_once() {
  static bool made = false;
  if (made) return;
  made = true;
  mkdir("recordings", 0700);
  write_file(str(outside_data), str("outside.wav"));
  // The explicit length 12 keeps the three NUL bytes of the size field, where a plain C string
  // would end early.
  write_file(str("RIFF\x04\0\0\0WAVE", 12), str("recordings/in.wav"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  log_up = false;
  files_once();
  str text(data, int(size));
  std::string raw = fuzz_text(text);
  // Six pieces split at byte 0x01.
  str piece[6];
  // Empty pieces count and missing ones stay empty: "a", 0x01, 0x01, "b" gives "a", "", "b" and
  // three empty ones. Bytes after a sixth separator are ignored here.
  int k = 0;
  for (size_t i = 0; i < raw.size() && k < 6; ++i) {
    if (raw[i] == '\x01') {
      ++k;
      continue;
    }
    piece[k] += raw[i];
  }

  str name, address;
  if (parse_email_address(text, name, address)) {
    fuzz_check(!has_break(name) && !has_break(address),
               "a parsed address holds no line break");
    fuzz_check(!address.empty(), "a parsed address is not empty");
  }

  mail_message m;
  m.from = one_line(piece[0]);
  m.to = one_line(piece[1]);
  m.user = one_line(piece[2]);
  m.subject = one_line(piece[3]);
  m.content_type = one_line(piece[4]);
  // Only the body keeps its line breaks and NULs; the five header values went through one_line
  // first.
  m.body = piece[5];
  m.domain = int(size % 7);
  mail_message back = mail_message::from_spool_text(m.spool_text());
  fuzz_check(back.from == m.from && back.to == m.to && back.user == m.user &&
                 back.subject == m.subject &&
                 back.content_type == m.content_type && back.body == m.body &&
                 back.domain == m.domain,
             "the spool text reads back");

  for (bool is_address : {false, true}) {
    // Takes the raw piece, not m.subject, so that CR and LF reach the encoder.
    str line = encode_mail_header(str("Subject:"), piece[3], is_address);
    std::string l = fuzz_text(line);
    for (size_t i = 0; i < l.size(); ++i) {
      if (l[i] != '\r' && l[i] != '\n') continue;
      fuzz_check(l[i] == '\r' && i + 2 < l.size() && l[i + 1] == '\n' &&
                     l[i + 2] == ' ',
                 "only the fold breaks a header line");
      // Moves to the fold's space, and the loop steps past it; otherwise the fold's own LF would
      // fail the check.
      i += 2;
    }
  }

  std::vector<str> parts = mime_split_parts(piece[5], piece[4]);
  mail_message mixed;
  mixed.content_type = str("multipart/mixed;boundary=\"bnd\"");
  mixed.body = text;
  str remove_path;
  expand_file_references(mixed, remove_path, 0);
  std::string secret = fuzz_text(base64_encode(str(outside_data), 18));
  // Compares counts because the input may itself contain the encoded text; only an increase shows
  // that the file was read.
  fuzz_check(
      occurrences(fuzz_text(mixed.body), secret) <= occurrences(raw, secret),
      "no file outside recordings is read");
  fuzz_check(remove_path.empty() || remove_path.left(11) == "recordings/",
             "only a recording is removed");

  email_variables v;
  v[str("x")] = piece[0];
  v[str("lang")] = str("en");
  expand_email_template(text, v, str("fuzz.htm"));
  // The depth is a global, so a value left over would carry into the next input of the same
  // process.
  fuzz_check(email_skip_depth == 0, "the skip depth is 0 after an expansion");
  str title = html_title(text);
  fuzz_check(title.length() <= text.length(), "the title is part of the text");
  return 0;
}
