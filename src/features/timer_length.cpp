#include "features/timer_length.h"

bool row_timer_seconds(const str& text, int& seconds) {
  if (!text.is_number()) return false;
  long long value = 0;
  bool negative = false;
  for (int i = 0; i < text.length(); ++i) {
    unsigned char c = text[i];
    if (c == '-') negative = true;
    if (c < '0' || c > '9') continue;
    value = value * 10 + (c - '0');
    if (value > longest_row_timer_s) value = longest_row_timer_s + 1;
  }
  if (negative) value = 0;
  seconds = value > longest_row_timer_s ? longest_row_timer_s : int(value);
  return true;
}
