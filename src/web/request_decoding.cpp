#include "web/request_decoding.h"

#include <string>

#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "foundation/form_data.h"
#include "foundation/log.h"
#include "foundation/message_text.h"
#include "sip/params.h"
#include "web/http_request.h"
#include "web/web_hooks.h"

namespace {

void store_pair(const std::string& name, const std::string& value,
                std::map<str, str>& arguments) {
  if (name.empty()) return;
  str key = to_lower(str(name.data(), int(name.size())));
  arguments[key] = trim(str(value.data(), int(value.size())), str::lws);
}

}  // namespace

void parse_query_string(const str& text, std::map<str, str>& arguments) {
  std::string name, value;
  int n = text.length();
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  for (int i = 0; i < n; ++i) {
    unsigned char c = p[i];
    if (c == '+') {
      value += ' ';
    } else if (c == '&') {
      store_pair(name, value, arguments);
      name.clear();
      value.clear();
    } else if (c == '=') {
      name.swap(value);
      value.clear();
    } else if (c == '%' && i + 2 < n) {
      value += char(
          (16 * hex_escape_digit(p[i + 1]) + hex_escape_digit(p[i + 2])) & 255);
      i += 2;
    } else {
      value += char(c);
    }
  }
  store_pair(name, value, arguments);
}

void parse_ajax_arguments(const str& text, std::map<str, str>& arguments) {
  int n = text.length();
  int start = 0;
  while (start <= n) {
    int end = start;
    while (end < n && text[end] != '&') ++end;
    str piece = text.substr(start, end - start);
    int eq = piece.find(str("="));
    str name = eq < 0 ? piece : piece.left(eq);
    if (!name.empty())
      arguments[name] = eq < 0 ? str() : decode_form_data(piece.substr(eq + 1));
    start = end + 1;
  }
}

void copy_argument(const std::map<str, str>& arguments,
                   std::map<str, str>& variables, const str& name) {
  auto it = arguments.find(name);
  if (it != arguments.end()) variables[name] = it->second;
}

str login_address(const str& name, const str& host) {
  if (name.empty() || name.contains('@')) return name;
  if (name.length() > 5) {
    for (int domain : domains.rows(2147483647, 0, false)) {
      str number = clean_phone_number(domain, name);
      if (number[0] != '+') continue;
      int account = find_account(domain, number, false);
      if (account != 0) return user_at_domain(account);
    }
  }
  return str::format("%s@%s", &name, &host);
}

namespace {

// One part: its header block and value.
void take_part(const str& part, std::map<str, str>& arguments) {
  int h = message_header_end(part);
  int start = blank_prefix_length(part);
  str head = h == 0 ? part.substr(start) : part.substr(start, h - start);
  str value = h == 0 ? str() : part.substr(h);
  str disposition =
      head.header_value(str("content-disposition"), ':', str::lws);
  int semicolon = disposition.find(str(";"));
  str params = semicolon < 0 ? str() : disposition.substr(semicolon + 1);
  str name = param_value(params, str("name"), ';');
  bool is_file = to_lower(params).find(str("filename")) >= 0;
  if (!is_file) {
    str trimmed = trim(value, str(" \t"));
    if (trimmed.length() != value.length() && log_enabled(log_web, 6))
      log_write(log_web, 6,
                str::format("Removing whitespace in \"%s\" (field name %s)",
                            &value, &name),
                str::null);
    value = trimmed;
  }
  arguments[name] = value;
}

}  // namespace

bool multipart_fields(const str& body, const str& boundary,
                      std::map<str, str>& arguments) {
  str close_delimiter = str("\r\n--");
  close_delimiter += boundary;
  str part_delimiter = close_delimiter;
  close_delimiter += str("--");
  int end = body.find(close_delimiter);
  if (end < 0 || boundary.empty()) {
    if (log_enabled(log_web, 3))
      log_write(
          log_web, 3,
          str::format("multipart/form-data: Could not find end %s in body",
                      &boundary),
          str::null);
    return false;
  }
  str text = body.left(end);
  str first = str("--");
  first += boundary;
  int at = text.find(first);
  str rest = at < 0 ? str() : text.substr(at + first.length() + 2);
  while (!rest.empty()) {
    int next = rest.find(part_delimiter);
    str part = next < 0 ? rest : rest.left(next);
    rest = next < 0 ? str() : rest.substr(next + part_delimiter.length());
    take_part(part, arguments);
  }
  return true;
}

void http_request::parse_multipart(const str& page, const str& body,
                                   const str& boundary) {
  std::map<str, str> arguments;
  if (!multipart_fields(body, boundary, arguments)) {
    send_response(400, str("Bad Request"), str("text/plain"), str());
    return;
  }
  web_hooks.form_action(*this, page, arguments);
}
