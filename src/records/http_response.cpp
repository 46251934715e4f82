#include "records/http_response.h"

#include <cstring>

#include "foundation/message_text.h"
#include "foundation/text_util.h"
#include "transport/hostport.h"

namespace {
const str trim_set(" \t\r\n");

// The text with CR, LF and NUL written as blanks: a value from a table or a
// server's reply never ends its line and starts a header of its own.
str line_text(const str& text) {
  const char* p = text.data();
  int n = text.length();
  if (!memchr(p, '\r', n) && !memchr(p, '\n', n) && !memchr(p, '\0', n))
    return text;
  str out;
  for (int i = 0; i < n; ++i)
    out += (p[i] == '\r' || p[i] == '\n' || p[i] == '\0') ? ' ' : p[i];
  return out;
}
}  // namespace

str web_request_text(const web_request& r) {
  if (r.mode == web_mode_plain) return r.body;
  str t = line_text(r.method) + " " + line_text(r.path) + " HTTP/1.1\r\nHost: ";
  str port = hostport_port(r.address);
  if (port == "80")
    t += line_text(hostport_host(r.address));
  else
    t += line_text(r.address);
  t += "\r\n";
  if (!r.body.empty())
    t += str::format("Content-Length: %d\r\n", r.body.length());
  t += r.headers;
  t += "Accept-Language: en-us\r\nConnection: Keep-Alive\r\nKeep-Alive: "
       "5\r\nUser-Agent: Mozilla/4.0 (compatible; PBX)\r\n\r\n";
  t += r.body;
  return t;
}

int web_response_status(const str& header) {
  str w = header.word(1, str(" "));
  int v = 0;
  for (int i = 0; i < w.length() && w[i] >= '0' && w[i] <= '9'; ++i) {
    if (v > 100000000) return 0;
    v = v * 10 + (w[i] - '0');
  }
  return v;
}

str web_response_content_type(const str& header) {
  return header.header_value(str("Content-Type"), str("c"), ':', trim_set);
}

int64_t web_parse_length(const str& text) {
  str t = trim(text, trim_set);
  if (t.empty()) return -1;
  int64_t v = 0;
  for (int i = 0; i < t.length(); ++i) {
    if (t[i] < '0' || t[i] > '9') return -1;
    if (v > (INT64_MAX - 9) / 10)
      v = INT64_MAX;
    else
      v = v * 10 + (t[i] - '0');
  }
  return v;
}

web_response_parser::result web_response_parser::add(const char* bytes,
                                                     size_t n, bool final) {
  buffer.append(bytes, n);
  result r = parse(final);
  // Consumed bytes leave the buffer once they are most of it, so that a
  // large body is held once (in body), not twice.
  if (pos >= compact_size && pos * 2 >= buffer.size()) {
    buffer.erase(0, pos);
    pos = 0;
  }
  return r;
}

void web_response_parser::start_next() {
  buffer.erase(0, pos);
  pos = 0;
  have_header = false;
  chunked = false;
  length = -1;
  header.clear();
  body.clear();
}

web_response_parser::result web_response_parser::parse(bool final) {
  if (!have_header) {
    // The header block is bounded, so searching it again per read is cheap.
    size_t start = pos;
    while (start < buffer.size() && start - pos <= web_header_limit &&
           strchr(" \t\r\n", buffer[start]) != nullptr && buffer[start])
      ++start;
    size_t window = buffer.size() - start;
    if (window > web_header_limit + 4) window = web_header_limit + 4;
    int e = message_header_end(
        str(buffer.data() + start, static_cast<int>(window)));
    size_t from = start;
    if (e == 0) {
      if (static_cast<int64_t>(buffer.size() - pos) > web_header_limit)
        return too_large;
      if (!final) return incomplete;
      header.assign(buffer, pos, std::string::npos);
      pos = buffer.size();
      return complete;
    }
    size_t end = from + static_cast<size_t>(e);
    if (static_cast<int64_t>(end - pos) > web_header_limit) return too_large;
    header.assign(buffer, pos, end - pos);
    pos = end;
    have_header = true;
    str h(header.data(), static_cast<int>(header.size()));
    str te = h.header_value(str("Transfer-Encoding"), ':', trim_set);
    int semi = te.find(str(";"));
    if (semi >= 0) te = te.left(semi);
    chunked = trim(te, trim_set).equals_nocase("chunked");
    if (!chunked)
      length = web_parse_length(
          h.header_value(str("Content-Length"), str("l"), ':', trim_set));
    // An interim response never has a body (RFC 9112 6.3).
    int status = web_response_status(h);
    if (status >= 100 && status <= 199) {
      chunked = false;
      length = 0;
    }
  }
  if (chunked) {
    result r = parse_chunks();
    if (r == incomplete && final) body_cut = true;
    return r;
  }
  size_t avail = buffer.size() - pos;
  if (length >= 0) {
    if (length > limit) return too_large;
    size_t want = static_cast<size_t>(length);
    if (avail >= want || final) {
      size_t take = avail < want ? avail : want;
      body.assign(buffer, pos, take);
      pos += take;
      if (take < want) body_cut = true;
      return complete;
    }
    return incomplete;
  }
  if (static_cast<int64_t>(avail) > limit) return too_large;
  if (!final) return incomplete;
  body.assign(buffer, pos, avail);
  pos = buffer.size();
  return complete;
}

web_response_parser::result web_response_parser::parse_chunks() {
  for (;;) {
    size_t nl = buffer.find('\n', pos);
    size_t cr = buffer.find('\r', pos);
    size_t line_end = nl < cr ? nl : cr;
    if (line_end == std::string::npos) {
      if (buffer.size() - pos > 1024) return too_large;
      return incomplete;
    }
    size_t after = line_end + 1;
    if (buffer[line_end] == '\r') {
      if (after >= buffer.size()) return incomplete;
      if (buffer[after] == '\n') ++after;
    }
    str line(buffer.data() + pos, static_cast<int>(line_end - pos));
    int semi = line.find(str(";"));
    if (semi >= 0) line = line.left(semi);
    int size = hex_to_int(trim(line, trim_set));
    if (size == 0) {
      pos = after + 2 < buffer.size() ? after + 2 : buffer.size();
      return complete;
    }
    if (size < 0 || static_cast<int64_t>(body.size()) + size > limit)
      return too_large;
    if (buffer.size() - after < static_cast<size_t>(size) + 2)
      return incomplete;
    body.append(buffer, after, static_cast<size_t>(size));
    pos = after + static_cast<size_t>(size) + 2;
  }
}
