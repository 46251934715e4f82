#include "sip/placeholders.h"

#include <cstring>

#include "sip/scan.h"

using namespace sip_scan;

str sip_address_family(const str& raw_address) {
  return str(raw_address.length() == 16 ? "IP6" : "IP4");
}

str fill_placeholders(const str& text, const sip_placeholders& v) {
  const char* p = text.data();
  int n = text.length();
  const void* first = memchr(p, '{', n);
  if (!first) return text;
  struct entry {
    const char* name;
    const str* value;
  };
  const entry names[] = {
      {"{x-pre-trans}", &v.trans}, {"{x-pre-adrs}", &v.adrs},
      {"{x-pre-adr}", &v.adr},     {"{x-pre-port}", &v.port},
      {"{x-pre-ipv}", &v.ipv},     {"{x-pre-https}", &v.https},
      {"{x-pre-http}", &v.http},
  };
  str out;
  int done = 0;
  int i = int((const char*)first - p);
  while (i < n) {
    if (p[i] != '{' || n - i < 7 || memcmp(p + i, "{x-pre-", 7) != 0) {
      ++i;
      continue;
    }
    const entry* hit = nullptr;
    int len = 0;
    for (const entry& e : names) {
      int l = int(strlen(e.name));
      if (n - i >= l && memcmp(p + i, e.name, l) == 0) {
        hit = &e;
        len = l;
        break;
      }
    }
    if (!hit) {
      ++i;
      continue;
    }
    out.append_bytes(p + done, i - done);
    out += *hit->value;
    i += len;
    done = i;
  }
  if (done == 0) return text;
  out.append_bytes(p + done, n - done);
  return out;
}

namespace {

// Offset just past the empty line that ends the header block; -1 when none.
int header_end(const char* p, int n) {
  for (int i = 0; i + 1 < n; ++i) {
    if (p[i] != '\n') continue;
    if (p[i + 1] == '\n') return i + 2;
    if (p[i + 1] == '\r' && i + 2 < n && p[i + 2] == '\n') return i + 3;
  }
  return -1;
}

}  // namespace

str fill_message_placeholders(const str& message,
                              const sip_placeholders& values) {
  const char* p = message.data();
  int n = message.length();
  int he = header_end(p, n);
  if (he < 0) return fill_placeholders(message, values);
  str head = fill_placeholders(message.substr(0, he), values);
  str body = fill_placeholders(message.substr(he), values);
  // Rewrite the Content-Length line (full or compact name) of the head.
  const char* hp = head.data();
  int hn = head.length();
  str out;
  int i = 0;
  bool written = false;
  while (i < hn) {
    int b = i;
    while (i < hn && hp[i] != '\n') ++i;
    if (i < hn) ++i;
    int c = b;
    while (c < i && hp[c] != ':' && hp[c] != '\r' && hp[c] != '\n') ++c;
    int ne = c;
    while (ne > b && is_ws(hp[ne - 1])) --ne;
    if (!written && c < i && hp[c] == ':' &&
        (ieq(hp + b, ne - b, "content-length") || ieq(hp + b, ne - b, "l"))) {
      out.append_bytes(hp + b, c - b);
      out += ": ";
      out += str(body.length(), 0);
      out += "\r\n";
      written = true;
      continue;
    }
    out.append_bytes(hp + b, i - b);
  }
  out += body;
  return out;
}
