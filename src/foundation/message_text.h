// Header block and body of a text message (SIP, HTTP, mail), and the
// Content-Length rule that cuts one complete message out of a byte stream.
//
// Blank bytes here are NUL, TAB, LF, CR and space. All functions are pure and
// return handles that share the input's block.
#pragma once

#include "foundation/str.h"

// Number of leading blank bytes (the length of the text when all are blank).
int blank_prefix_length(const str& text);

// Offset just after the first empty line, counted from the start of text
// (leading blanks included); 0 when there is none. From the first non-blank
// byte on, the first position holding CR LF CR LF (result p + 4), or else
// CR CR or LF LF (result p + 2), wins.
int message_header_end(const str& text);

// The header block from the first non-blank byte through the empty line;
// str::null when the text holds no complete header block.
str message_headers(const str& text);

// Everything after the first empty line; str::null when there is none.
// Content-Length is not consulted.
str message_body(const str& text);

// The first complete message of a buffer, starting at its first non-blank
// byte; str::null while the header block or the body is incomplete. The body
// length is the value of "Content-Length" (compact form "l") found in the
// header block. Without that header (or with an empty value) the body is
// empty when stream is non-zero and runs to the end of the buffer when stream
// is 0. A negative length counts as 0. The bytes consumed from the buffer are
// blank_prefix_length(buffer) plus the length of the result.
str message_length(const str& text, int stream);
