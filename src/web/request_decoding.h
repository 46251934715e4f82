// Request data into argument maps: query strings and url-encoded bodies,
// the AJAX argument form, and the login name of a form. The multipart
// parser is http_request::parse_multipart (request_decoding.cpp).
#pragma once

#include <map>

#include "foundation/str.h"

// Adds the pairs of a query string or url-encoded body: "+" is a space, a
// "%" with two more bytes the byte of the escape, "&" ends a pair, "=" makes
// the text before it the name. Names are lower-cased, values trimmed of
// blanks, tabs, CR and LF; pieces without a name are dropped; a later pair
// replaces an earlier one. Linear in the text.
void parse_query_string(const str& text, std::map<str, str>& arguments);
// The AJAX form: pieces between "&"; the name before the first "=", the
// value after it through decode_form_data (a plain "=" becomes ":"); no case
// change, no trimming; empty names skipped, a later piece wins.
void parse_ajax_arguments(const str& text, std::map<str, str>& arguments);
// When the arguments hold the name, the variable takes its value.
void copy_argument(const std::map<str, str>& arguments,
                   std::map<str, str>& variables, const str& name);
// The account address of a login name: unchanged when empty or holding
// "@"; a name of more than 5 characters that a domain's number format turns
// into the "+" number of one of its accounts gives that account's address;
// otherwise name "@" host. Reads the tables (ctrl_run_mutex).
str login_address(const str& name, const str& host);
// The fields of a multipart/form-data body, in the order the parser found
// them; false when the closing delimiter is missing (logged). Values of
// parts without a "filename" parameter lose blanks and tabs at both ends;
// file parts keep their bytes.
bool multipart_fields(const str& body, const str& boundary,
                      std::map<str, str>& arguments);
