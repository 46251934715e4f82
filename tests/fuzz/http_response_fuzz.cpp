// libFuzzer target: the HTTP client's response parser. The first byte picks
// the body limit and a split seed; the rest is the server's bytes, fed in
// pieces of random sizes, the last with the final flag (the server's close)
// or not. Properties: no read past a buffer and no overflow (sanitizers);
// no body above the limit; after a complete response the same header, body
// and status as a parser fed all bytes up to there at once.
#include <algorithm>
#include <string>

#include "fuzz_check.h"
#include "records/http_response.h"

namespace {

struct outcome {
  web_response_parser::result result;
  std::string header, body;
  int status = 0;
  bool cut = false;
};

outcome read_all(const std::string& bytes, int64_t limit, bool final) {
  web_response_parser p(limit);
  outcome o;
  o.result = p.add(bytes.data(), bytes.size(), final);
  o.header = p.header;
  o.body = p.body;
  o.cut = p.body_cut;
  o.status = web_response_status(
      str(p.header.data(), static_cast<int>(p.header.size())));
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint8_t control = data[0];
  int64_t limit = control & 1 ? 64 : web_body_limit;
  bool final_at_end = control & 2;
  uint32_t seed = control >> 2;
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  web_response_parser p(limit);
  size_t fed = 0;
  while (fed < bytes.size() || fed == 0) {
    seed = seed * 1103515245u + 12345u;
    size_t n = std::min<size_t>(1 + (seed >> 16) % 97, bytes.size() - fed);
    bool final = final_at_end && fed + n == bytes.size();
    auto r = p.add(bytes.data() + fed, n, final);
    fed += n;
    fuzz_check(static_cast<int64_t>(p.body.size()) <= limit,
               "no body above the limit");
    if (r == web_response_parser::complete) {
      // The same as one parse of everything fed so far.
      outcome once = read_all(bytes.substr(0, fed), limit, final);
      fuzz_check(once.result == web_response_parser::complete,
                 "a one-shot parse is complete too");
      fuzz_check(once.header == p.header && once.body == p.body &&
                     once.cut == p.body_cut,
                 "the same header and body as a one-shot parse");
      str header(p.header.data(), static_cast<int>(p.header.size()));
      fuzz_check(web_response_status(header) == once.status, "the same status");
      break;
    }
    if (r == web_response_parser::too_large || final || bytes.empty()) break;
  }
  return 0;
}
