// MIME multipart bodies, file reference parts, header encoding and the
// message text sent after DATA. Texts only, no state; any thread.
#pragma once

#include <vector>

#include "foundation/str.h"
#include "voicemail/mail_spool.h"

// "b-" and 26 random characters of [0-9a-z].
str make_mime_boundary();
// Appends "--boundary\r\n".
void add_mime_boundary(str& out, const str& boundary);
// Appends "--boundary--\r\n".
void add_mime_end(str& out, const str& boundary);
// Appends "name: value\r\n".
void add_mime_header(str& out, const str& name, const str& value);
// Appends the Content-Type line, an empty line, the content and CR LF. With
// dot_stuff the content is written line by line, each ended by CR LF, a
// line of a single "." as "..".
void add_mime_part(str& out, const str& content_type, const str& content,
                   bool dot_stuff);

// The parts between "--boundary" delimiters (a preamble is the first part),
// each up to and including the CR LF before the next delimiter; ends at the
// closing delimiter. Empty without any delimiter.
std::vector<str> mime_split_parts(const str& body, const str& boundary);

// For a multipart/mixed message: every audio/wav file reference part (a
// path under "recordings/" and "true"/"false") becomes its header block and
// the file in base64 lines of 72 characters. A path elsewhere is refused
// (logged, empty data). Sets remove_path to the last file marked "true".
// A file is read at once; a WAV file whose RIFF or data size is 0 or does
// not match its length, or a file missing or shorter than a RIFF header
// (still being recorded) is read again every wait_ms, at most 20 times,
// then sent as it is.
void expand_file_references(mail_message& m, str& remove_path, int wait_ms);

// One header line without its CR LF: "name" and the value directly when no
// byte needs encoding and both fit 71 bytes, else RFC 2047 Q-encoded words
// folded before 76 columns, never inside a UTF-8 character. An address is
// always written in one form: name, a blank, the display name (as it is
// when no byte of it needs encoding, else as encoded words), a blank and
// the bracketed address, which stays unencoded; without a display name,
// name, a blank and the address. name includes its colon.
str encode_mail_header(const str& name, const str& value, bool is_address);

// The text sent after DATA: the header lines with Date at unix_time, the
// body unchanged and "\r\n.\r\n".
str mail_message_text(const mail_message& m, unsigned unix_time);
