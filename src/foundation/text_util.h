// Small free functions on str that several subsystems share: random texts,
// hexadecimal conversions, counters kept as text, line folding and wrapping,
// UTF-8 to ASCII entities, separated lists, 16-bit character codes.
// None keeps state, except the random functions (the C generator, or the
// kernel's for the secret_ ones). Malformed input never fails: each function
// says how it treats it.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "foundation/str.h"

// The system's text for an errno value ("Address already in use"), for log
// lines that give the number beside it. Thread-safe.
str errno_message(int err);

// Random values from the C library's rand(), seeded once at start-up. For
// tags, Call-IDs and other values that need not be secret.
int random32();           // one rand() value, 0 to 2147483647
str random_alnum(int n);  // n bytes of [0-9a-z]
str random_bytes(int n);  // n bytes, each the low 8 bits of one rand()

// The same from the kernel's generator (getrandom), for secrets: session ids,
// nonces, keys, PINs. Uniform over [0-9a-z] for secret_random_alnum.
unsigned secret_random32();
str secret_random_alnum(int n);
str secret_random_bytes(int n);

// The whole text read as hexadecimal digits, accumulated in 32 bits (more
// than 8 digits wrap). Any other byte gives 0; the empty text gives 0.
int hex_to_int(const str& text);

// count / 2 bytes: the low count / 2 bytes of value, most significant first
// (count 16 gives the 8-byte big-endian form). Places above 8 bytes are 0.
str uint64_to_bytes(uint64_t value, int count);

// Upper-case hexadecimal without leading zeros (at least one digit); with a
// width above 0, left-padded with "0" to that width (capped at 16).
str uint64_to_hex(uint64_t value, int width);

// Decimal digits of a 64-bit value, without leading zeros (str::format has
// no 64-bit conversion); the signed form has a "-" before a negative one.
str uint64_to_decimal(uint64_t value);
str int64_to_decimal(int64_t value);

// Adds 1 to the decimal number at the end of text with carry ("129" gives
// "130", "99" gives "100", "x2" gives "x3"). Unchanged when the last byte is
// not a digit or a carry reaches a non-digit ("a99" stays "a99").
str increment_number_text(const str& text);

// Folds one logical line into physical lines of at most n bytes joined by
// CRLF, breaking at the last blank from index n - 1 down to 2, else after n
// bytes; continuation lines begin with two blanks. n must be above 2.
// Linear in the length of the text.
str wrap_text(const str& text, int n);

// Wraps a plain-text body line by line to width: each line keeps its indent,
// continuation lines of a list item ("- " or "o " after the indent) hang by 2
// more; lines end with CRLF; blank lines stay. A word longer than the room is
// left whole on its own line and logs "Warning: Line break for %s was not
// possible" (category 0, level 9) with the first 256 bytes of the rest of
// the line. Linear in the length of the text.
str wrap_paragraphs(const str& text, int width);

// UTF-8 to plain ASCII: each multi-byte sequence becomes "&#" code ";" (C3 A9
// gives "&#233;"). Bytes below 0x80, stray continuation bytes, FE and FF are
// copied; a 2-byte lead with a bad second byte is dropped with it; longer
// sequences take their bytes unchecked (missing ones read as 0).
str entity_encode_nonascii(const str& text);

// The non-empty pieces between separators, in order (runs of separators and
// separators at the ends give no piece). Pieces share text's storage.
std::vector<str> split_to_list(const str& text, char separator);
// The same pieces as a bytewise ordered set (duplicates once).
std::set<str> split_to_set(const str& text, char separator);
// The elements in order joined by single blanks (a blank only once the text
// built so far is not empty).
str join_list(const std::vector<str>& list);
str join_set(const std::set<str>& set);

// UTF-8 to 16-bit codes, low byte first: 1-byte characters and stray bytes
// become the byte and 0; valid 2- and 3-byte sequences their code; a 2- or
// 3-byte sequence with a bad continuation byte is dropped; 4- to 6-byte
// sequences are skipped whole.
str utf8_to_ucs2(const str& text);
// 16-bit codes, high byte first, to UTF-8 (one to three bytes each); an odd
// last byte is ignored.
str ucs2_to_utf8(const str& text);
