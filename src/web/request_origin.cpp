#include "web/request_origin.h"

namespace {

constexpr int http_default_port = 80;
constexpr int https_default_port = 443;
constexpr int highest_port = 65535;

int default_port(const str& scheme) {
  if (scheme == "http") return http_default_port;
  if (scheme == "https") return https_default_port;
  return 0;
}

// The port text after a host: empty for the scheme's default; 0 when bad.
int port_of(const str& text, const str& scheme) {
  if (text.empty()) return default_port(scheme);
  if (text.length() > 5) return 0;
  for (int i = 0; i < text.length(); ++i)
    if (text[i] < '0' || text[i] > '9') return 0;
  int port = text.to_int();
  return port <= highest_port ? port : 0;
}

}  // namespace

str url_origin(const str& url) {
  int sep = url.find(str("://"));
  if (sep <= 0) return str();
  str scheme = to_lower(url.left(sep));
  int start = sep + 3, end = start;
  while (end < url.length() && url[end] != '/' && url[end] != '?' &&
         url[end] != '#')
    ++end;
  str authority = url.substr(start, end - start);
  for (int i = authority.length() - 1; i >= 0; --i)
    if (authority[i] == '@') {
      authority = authority.substr(i + 1);
      break;
    }
  str host, port_text;
  if (!authority.empty() && authority[0] == '[') {
    int close = authority.find(str("]"));
    if (close < 0) return str();
    host = authority.left(close + 1);
    str rest = authority.substr(close + 1);
    if (!rest.empty() && rest[0] != ':') return str();
    if (!rest.empty()) port_text = rest.substr(1);
  } else {
    int colon = authority.find(str(":"));
    host = colon < 0 ? authority : authority.left(colon);
    if (colon >= 0) port_text = authority.substr(colon + 1);
  }
  int port = port_of(port_text, scheme);
  if (host.empty() || (port == 0 && !port_text.empty())) return str();
  str origin = scheme + str("://") + to_lower(host);
  if (port != 0) origin += str::format(":%d", port);
  return origin;
}

str request_own_origin(const http_head& head, bool secure) {
  if (head.host.empty()) return str();
  return url_origin(str(secure ? "https://" : "http://") + head.host);
}

bool request_from_own_origin(const http_head& head, bool secure, str& refused) {
  const str& site = head.sec_fetch_site;
  const str& claimed = head.origin.empty() ? head.referer : head.origin;
  if (!site.empty() && !site.equals_nocase("same-origin") &&
      !site.equals_nocase("none")) {
    refused = claimed.empty() ? str("Sec-Fetch-Site: ") + site : claimed;
    return false;
  }
  if (claimed.empty()) return true;
  str own = request_own_origin(head, secure);
  str theirs = url_origin(claimed);
  if (!own.empty() && theirs == own) return true;
  refused = claimed;
  return false;
}
