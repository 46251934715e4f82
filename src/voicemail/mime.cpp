// MIME bodies, file reference parts, header encoding and the message text.
#include "voicemail/mime.h"

#include <time.h>

#include "foundation/date_text.h"
#include "foundation/encoding.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "foundation/text_util.h"
#include "sip/params.h"

namespace {

const str trim_set(" \t\r\n");
const str recordings_prefix("recordings/");
const str wav_type("audio/wav");
const str mixed_type("multipart/mixed");
const int base64_groups_per_line = 18;
const int header_fit = 71;
const int fold_column = 66;
// An unfinished WAV is read again every retry wait, at most this often.
const int wav_reads = 20;

bool needs_q_encoding(unsigned char c) {
  return c <= 0x20 || c > 0x7E || c == '?' || c == '=' || c == '_';
}
// In a display name the specials of RFC 5322 would change how the address
// parses.
bool needs_q_encoding_in_name(unsigned char c) {
  static const str specials("()<>@,;:\\\".[]");
  return needs_q_encoding(c) || specials.contains(char(c));
}

// The text without CR, LF and NUL: the address part is written as it is,
// and must not break the header line.
str without_breaks(const str& text) {
  str out;
  for (int i = 0; i < text.length(); ++i)
    if (text[i] != '\r' && text[i] != '\n' && text[i] != 0)
      out += char(text[i]);
  return out;
}

// The position of the last "<" of an address text, -1 when none.
int address_cut(const str& value) {
  int cut = -1;
  for (int i = 0; i < value.length(); ++i)
    if (value[i] == '<') cut = i;
  return cut;
}

// Bytes of the UTF-8 character that starts with c (1 for ASCII and for
// bytes that do not start a sequence).
int utf8_length(unsigned char c) {
  if (c >= 0xF0 && c < 0xF8) return 4;
  if (c >= 0xE0) return c < 0xF0 ? 3 : 1;
  if (c >= 0xC0) return 2;
  return 1;
}

void sleep_ms(int ms) {
  if (ms <= 0) return;
  timespec t{ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&t, nullptr);
}

unsigned le32(const str& data, int pos) {
  return data[pos] | (data[pos + 1] << 8) | (data[pos + 2] << 16) |
         (unsigned(data[pos + 3]) << 24);
}

// A WAV file still being written holds a RIFF or data size of 0 or one
// that does not match the file's length. The recorder creates the file
// with its first batch of audio, or at the end of a short recording: a
// missing or empty file is not there yet.
bool wav_incomplete(const str& data) {
  if (data.length() < 12) return true;
  if (data.left(4) != "RIFF" || data.substr(8, 4) != "WAVE") return false;
  unsigned riff = le32(data, 4);
  if (riff == 0 || riff != unsigned(data.length() - 8)) return true;
  int pos = 12;
  while (pos + 8 <= data.length()) {
    unsigned size = le32(data, pos + 4);
    if (data.substr(pos, 4) == "data")
      return size == 0 || size != unsigned(data.length() - pos - 8);
    if (size > unsigned(data.length())) return true;
    pos += 8 + int(size) + int(size & 1);
  }
  return false;
}

// Only recordings may be attached.
bool attachable(const str& path) {
  if (path.left(recordings_prefix.length()) == recordings_prefix &&
      !path_has_parent_or_nul(path))
    return true;
  log_write(log_email, 2, str::format("SMTP: Refusing file %s", &path),
            str::null);
  return false;
}

str read_reference(const str& path, int wait_ms) {
  str data = read_file(path, true);
  for (int i = 0; i < wav_reads && wav_incomplete(data); ++i) {
    sleep_ms(wait_ms);
    data = read_file(path, true);
  }
  return data;
}

// The file path and removal flag of a reference part, or empty.
str reference_path(const str& header_block, const str& content, bool& remove) {
  int pos = 0;
  while (pos < header_block.length()) {
    int end = header_block.substr(pos).find(str::crlf);
    end = end < 0 ? header_block.length() : pos + end;
    str line = header_block.substr(pos, end - pos);
    pos = end + 2;
    int colon = line.find(str(":"));
    if (colon < 0) continue;
    if (trim(line.left(colon), trim_set) != "Content-Type") continue;
    str type = trim(line.substr(colon + 1).field(0, ';'), trim_set);
    if (type != wav_type) continue;
    str words = trim(content, trim_set);
    remove = words.word(1, str(" \t\r\n")) == str::t;
    return words.word(0, str(" \t\r\n"));
  }
  return str::null;
}

}  // namespace

str make_mime_boundary() { return str("b-") + random_alnum(26); }

void add_mime_boundary(str& out, const str& boundary) {
  out += str("--") + boundary + str::crlf;
}

void add_mime_end(str& out, const str& boundary) {
  out += str("--") + boundary + str("--\r\n");
}

void add_mime_header(str& out, const str& name, const str& value) {
  out += name + str(": ") + value + str::crlf;
}

void add_mime_part(str& out, const str& content_type, const str& content,
                   bool dot_stuff) {
  out += str("Content-Type: ") + content_type + str("\r\n\r\n");
  if (!dot_stuff) {
    out += content;
  } else {
    int pos = 0;
    while (pos < content.length()) {
      int end = pos;
      while (end < content.length() && content[end] != '\n') ++end;
      int stop = end;
      if (stop > pos && content[stop - 1] == '\r') --stop;
      str line = content.substr(pos, stop - pos);
      out += line == "." ? str("..") : line;
      out += str::crlf;
      pos = end + 1;
    }
  }
  out += str::crlf;
}

std::vector<str> mime_split_parts(const str& body, const str& boundary) {
  std::vector<str> parts;
  str delimiter = str("--") + boundary;
  str rest = body;
  while (!rest.empty()) {
    int at = rest.find(delimiter);
    if (at < 0) break;
    if (at > 0) parts.push_back(rest.left(at));
    rest = rest.substr(at + delimiter.length());
    if (rest.left(2) == "--") break;
    if (rest.left(2) == str::crlf) rest = rest.substr(2);
  }
  return parts;
}

void expand_file_references(mail_message& m, str& remove_path, int wait_ms) {
  str first = trim(m.content_type.field(0, ';'), trim_set);
  if (!first.equals_nocase(mixed_type)) return;
  str boundary =
      trim(param_value(m.content_type.field_rest(1, ';'), str("boundary"), ';'),
           trim_set);
  boundary = trim(boundary, '"');
  if (boundary.empty()) return;
  str out;
  bool at_preamble = m.body.find(str("--") + boundary) > 0;
  for (const str& part : mime_split_parts(m.body, boundary)) {
    if (!at_preamble) add_mime_boundary(out, boundary);
    at_preamble = false;
    str block = trim_left(part, trim_set);
    int end = block.find(str("\r\n\r\n"));
    if (end < 0) {
      out += part;
      continue;
    }
    str header_block = block.left(end + 4);
    bool remove = false;
    str path = reference_path(header_block, block.substr(end + 4), remove);
    if (path.empty()) {
      out += part;
      continue;
    }
    out += header_block;
    if (attachable(path)) {
      out +=
          base64_encode(read_reference(path, wait_ms), base64_groups_per_line);
      if (remove) remove_path = path;
    }
    out += str::crlf;
  }
  add_mime_end(out, boundary);
  m.body = out;
}

namespace {

// name, a blank and text as RFC 2047 Q-encoded words folded before 76
// columns, never inside a UTF-8 character; in_name also encodes the
// specials of a display name. column receives where the last line ends.
str q_encoded_words(const str& name, const str& text, bool in_name,
                    int& column) {
  static const char hex[] = "0123456789ABCDEF";
  str out = name + str(" =?UTF-8?Q?");
  column = name.length() + 10;
  for (int i = 0; i < text.length(); ++i) {
    unsigned char c = text[i];
    bool continuation = c >= 0x80 && c < 0xC0;
    // Room for the whole character as encoded bytes before the fold.
    int width = 3 * utf8_length(c);
    if (!continuation && column > fold_column + 3 - width) {
      out += str("?=\r\n =?UTF-8?Q?");
      column = 11;
    }
    bool encode = in_name ? needs_q_encoding_in_name(c) : needs_q_encoding(c);
    if (c == ' ') {
      out += '_';
      column += 1;
    } else if (encode) {
      out += '=';
      out += hex[c >> 4];
      out += hex[c & 15];
      column += 3;
    } else {
      out += static_cast<char>(c);
      column += 1;
    }
  }
  out += str("?=");
  column += 2;
  return out;
}

// An address header in the one form of RFC 5322's name-addr: the display
// name (trimmed of blanks), a blank and the bracketed address; the name as
// it is when no byte of it needs encoding, else as encoded words.
str encode_address_header(const str& name, const str& value) {
  static const str blanks(" \t");
  int cut = address_cut(value);
  if (cut < 0) return name + str(" ") + without_breaks(trim(value, blanks));
  str phrase = trim(value.left(cut), blanks);
  str address = without_breaks(value.substr(cut));
  if (phrase.empty()) return name + str(" ") + address;
  bool plain = true;
  for (int i = 0; plain && i < phrase.length(); ++i)
    if (needs_q_encoding_in_name(phrase[i])) plain = false;
  if (plain) return name + str(" ") + phrase + str(" ") + address;
  int column = 0;
  str out = q_encoded_words(name, phrase, true, column);
  if (address.length() + column + 1 > header_fit) out += str::crlf;
  out += str(" ") + address;
  return out;
}

}  // namespace

str encode_mail_header(const str& name, const str& value, bool is_address) {
  if (is_address) return encode_address_header(name, value);
  bool plain = name.length() + value.length() <= header_fit;
  for (int i = 0; plain && i < value.length(); ++i)
    if (needs_q_encoding(value[i])) plain = false;
  if (plain) return name + value;
  int column = 0;
  return q_encoded_words(name, value, false, column);
}

str mail_message_text(const mail_message& m, unsigned unix_time) {
  str out = encode_mail_header(str("From:"), m.from, true) + str::crlf;
  out += encode_mail_header(str("To:"), m.to, true) + str::crlf;
  out += encode_mail_header(str("Subject:"), m.subject, false) + str::crlf;
  out += str("Date: ") + mail_date(unix_time) + str::crlf;
  out += str("MIME-Version: 1.0\r\n");
  out += str("Content-Type: ") + m.content_type + str::crlf;
  if (!m.transfer_encoding.empty())
    out += str("Content-Transfer-Encoding: ") + m.transfer_encoding + str::crlf;
  out += str::format("Content-Length: %d\r\n\r\n", m.body.length());
  out += m.body;
  out += str("\r\n.\r\n");
  return out;
}
