#include "transport/sip_stream.h"

#include "foundation/message_text.h"

namespace {

const str ping("\r\n\r\n");

// Whether the text is a proper beginning of a ping ("\r", "\r\n", "\r\n\r").
bool ping_prefix(const str& text) {
  return text.length() < ping.length() && ping.left(text.length()) == text;
}

}  // namespace

void sip_stream::append(const str& bytes) { input += bytes; }

bool sip_stream::ping_prefix_only() const { return ping_prefix(input); }

void sip_stream::skip_blanks() {
  for (;;) {
    if (input.length() >= ping.length() && input.left(ping.length()) == ping) {
      ++pings;
      input = input.substr(ping.length());
      continue;
    }
    int blanks = blank_prefix_length(input);
    if (blanks == 0) return;
    if (blanks == input.length()) {
      // Only blank bytes: keep what may still become a ping.
      if (!ping_prefix(input)) input.clear();
      return;
    }
    // Blank bytes before a message. A CR LF pair right before a message may
    // be the start of a ping only when all four bytes are there, which the
    // check above has ruled out.
    input = input.substr(blanks);
    return;
  }
}

bool sip_stream::next_message(str& message) {
  skip_blanks();
  if (input.empty()) return false;
  str cut = message_length(input, 1);
  if (cut.empty()) return false;
  message = cut;
  input = input.substr(cut.length());
  if (input.empty()) input.clear();
  return true;
}

int sip_stream::take_pings() {
  int n = pings;
  pings = 0;
  return n;
}
