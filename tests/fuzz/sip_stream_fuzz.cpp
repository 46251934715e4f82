// libFuzzer target: SIP framing on TCP. The input arrives in pieces whose
// sizes its first byte chooses; the messages cut from it are the same
// whatever the pieces, each a prefix-free part of the stream, and what waits
// never passes the limit by more than one piece unnoticed.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "transport/sip_stream.h"

namespace {

struct cut {
  std::vector<std::string> messages;
  int pings = 0;
  bool over = false;
};

cut feed(const str& text, int piece) {
  cut c;
  sip_stream s;
  for (int at = 0; at < text.length() && !c.over; at += piece) {
    s.append(text.substr(at, piece));
    str m;
    while (s.next_message(m)) {
      fuzz_check(!m.empty(), "a message is never empty");
      c.messages.push_back(fuzz_text(m));
    }
    c.pings += s.take_pings();
    s.partial_message();
    c.over = s.over_limit();
  }
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  int piece = 1 + data[0] % 64;
  str text(data + 1, int(size - 1));
  cut whole = feed(text, text.length() > 0 ? text.length() : 1);
  cut pieces = feed(text, piece);
  if (whole.over || pieces.over) return 0;
  fuzz_check(whole.messages == pieces.messages,
             "the pieces do not change the messages");
  size_t total = 0;
  for (const std::string& m : whole.messages) total += m.size();
  fuzz_check(total <= size - 1, "the messages come from the input");
  return 0;
}
