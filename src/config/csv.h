// Reading and writing delimited text (accounts, address books, rates, the
// dictionary).
// The readers consume their buffer from the front.
#pragma once

#include "foundation/str.h"

// Cuts the next record off the buffer: up to the first line feed outside
// double quotes (a doubled quote does not change the quoting), or the whole
// buffer when there is none. The buffer keeps what follows the line feed.
// Carriage returns and line feeds are stripped from both ends of the record.
// The separator is not used.
str csv_next_line(str& buffer, char separator);

// Cuts the next field off a record. A field in double quotes runs to the
// closing quote (a doubled quote gives one quote); bytes after the closing
// quote up to the separator are dropped; without a closing quote the field
// is the rest. Otherwise the field runs to the first separator. The record
// keeps what follows the separator, empty when there is none. Nothing is
// trimmed.
str csv_next_field(str& record, char separator);

// Guesses the separator of a delimited text: tab, ',' or ';' (the default).
// A text opening with a double quote is decided by the byte after the first
// double quote (from position 1, not after a backslash) that could close that
// field; otherwise by the first separator byte of the first line.
char csv_detect_separator(const str& text);

// The written form of a field: unchanged when it holds neither the separator
// nor a double quote, else in double quotes with each double quote doubled.
str csv_quote(const str& field, char separator);
