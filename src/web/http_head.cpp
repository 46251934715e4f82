#include "web/http_head.h"

#include <climits>

namespace {

struct header_name {
  const char* name;
  const char* compact;
  str http_head::*field;
};

const header_name known[] = {
    {"content-type", "c", &http_head::content_type},
    {"cookie", nullptr, &http_head::cookie},
    {"host", nullptr, &http_head::host},
    {"user-agent", nullptr, &http_head::user_agent},
    {"connection", nullptr, &http_head::connection},
    {"if-none-match", nullptr, &http_head::if_none_match},
    {"expect", nullptr, &http_head::expect},
    {"origin", nullptr, &http_head::origin},
    {"referer", nullptr, &http_head::referer},
    {"sec-fetch-site", nullptr, &http_head::sec_fetch_site},
};

bool name_is(const str& name, const char* wanted) {
  return wanted != nullptr && name.equals_nocase(wanted);
}

const char* const forwarding_headers[] = {
    "forwarded",         "x-forwarded-for", "x-forwarded-host",
    "x-forwarded-proto", "x-real-ip",       "via"};

bool is_forwarding_header(const str& name) {
  for (const char* h : forwarding_headers)
    if (name_is(name, h)) return true;
  return false;
}

void take_line(http_head& head, const str& line) {
  int colon = -1;
  for (int i = 0; i < line.length(); ++i)
    if (line[i] == ':') {
      colon = i;
      break;
    }
  if (colon <= 0) return;
  str name = trim(line.left(colon), str::lws);
  str value = trim(line.substr(colon + 1), str::lws);
  if (name_is(name, "content-length") || name_is(name, "l")) {
    if (head.content_length_count == 0)
      head.content_length = value;
    else if (value != head.content_length)
      head.content_length_differs = true;
    ++head.content_length_count;
    return;
  }
  if (is_forwarding_header(name)) {
    if (head.forwarded_by.empty()) head.forwarded_by = name;
    return;
  }
  if (name_is(name, "transfer-encoding")) {
    head.transfer_encoding = true;
    return;
  }
  for (const header_name& h : known) {
    if (!name_is(name, h.name) && !name_is(name, h.compact)) continue;
    str& field = head.*(h.field);
    if (field.empty()) field = value;
    return;
  }
}

}  // namespace

http_head parse_http_head(const str& text) {
  http_head head;
  int n = text.length();
  const char* p = text.data();
  int i = 0;
  bool first = true;
  str pending;
  while (i < n) {
    int start = i;
    while (i < n && p[i] != '\r' && p[i] != '\n') ++i;
    str line = text.substr(start, i - start);
    if (i < n && p[i] == '\r') ++i;
    if (i < n && p[i] == '\n') ++i;
    if (first) {
      head.request_line = line;
      first = false;
      continue;
    }
    if (line.empty()) break;
    if (line[0] == ' ' || line[0] == '\t') {
      pending += str(" ");
      pending += trim(line, str::lws);
      continue;
    }
    if (!pending.empty()) take_line(head, pending);
    pending = line;
  }
  if (!pending.empty()) take_line(head, pending);
  return head;
}

int http_content_length(const http_head& head) {
  if (head.content_length_count == 0) return 0;
  const str& v = head.content_length;
  if (v.empty()) return -1;
  long long value = 0;
  for (int i = 0; i < v.length(); ++i) {
    unsigned char c = v[i];
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
    if (value > INT_MAX) return -1;
  }
  return int(value);
}
