// Field templates of the call detail records: the text line of the TCP
// destination, the line of the file destination, the INSERT statement of
// the SQL destination, and the file name of the file destination.
//
// A template item is "$", optional width digits, then a field letter or "("
// field name ")". Literal text between items is copied in text mode only.
// Caller holds ctrl_run_mutex (the fields read account, domain and trunk
// rows).
#pragma once

#include "foundation/str.h"

// The 23 values of one record, in the order cdr_output takes them.
struct cdr_values {
  str call_id;
  str type;
  str domain;  // domains row
  str lang;
  str from;
  str to;
  str account;          // users row of this leg
  str other_account;    // users row of the other leg
  str service_account;  // users row of the service
  str trunk;            // trunks row of this leg
  str other_trunk;      // trunks row of the other leg
  str charged_account;
  str charged_number;
  str timestamp;  // seconds since 1970, optionally "." milliseconds
  str wait;       // whole seconds or empty
  str ring;
  str talk;
  str hold;
  str stat_this;
  str stat_other;
  str cmc;
  str rec;
  str source;
};

// The value in a field of n characters: shorter values right-aligned with
// blanks, longer ones cut to their last n characters; n <= 0 leaves it.
str cdr_pad_field(const str& value, int n);

// Text-line mode: literal text copied, each item replaced by its (padded)
// value; no line end.
str cdr_expand_line(const str& format, const cdr_values& v);

// File mode of the setting cdr_format: each item's value followed by the
// setting cdr_field_seperator, the last separator removed, then CRLF.
// Literal text is not copied. A value holding the separator, a double
// quote, CR or LF is written in double quotes with its quotes doubled.
str cdr_expand_fields(const cdr_values& v);
str cdr_expand_fields(const str& format, const str& separator,
                      const cdr_values& v);

// SQL mode of the setting cdr_format into the table of the setting
// mysql_table_name: "INSERT INTO %s (%s) VALUES (%s)" with the field names
// in back quotes and the values in single quotes, escaped by cdr_sql_escape.
str cdr_sql_insert(const cdr_values& v);
str cdr_sql_insert(const str& format, const str& table_name,
                   const cdr_values& v);

// A value made safe between single quotes: "\" becomes "\\", "'" becomes
// "''" and a NUL byte "\0"; nothing else changes.
str cdr_sql_escape(const str& value);

// The file-name template: "$$" gives "$", "$c" "cdr", "$m" the domain's
// name, "$d" the current date (yyyymmdd) and "$h" the current hour (hh) in
// the time zone; letters without case; any other "$x" vanishes. refused is
// set when the domain name holds "/", "\", ".." or NUL.
str cdr_file_path(const str& format, int domain, const str& zone,
                  bool& refused);
str cdr_file_path(const str& format, int domain, const str& zone);
