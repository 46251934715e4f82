#include "records/advice_of_charge.h"

#include <cinttypes>
#include <cstdio>

#include "records/money.h"

namespace {

constexpr int aoc_max_digits = 6;

const char* const multipliers[aoc_max_digits + 1] = {"",
                                                     ";multiplier=0.1",
                                                     ";multiplier=0.01",
                                                     ";multiplier=0.001",
                                                     ";multiplier=0.0001",
                                                     ";multiplier=0.00001",
                                                     ";multiplier=0.000001"};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

str aoc_charging_header(const str& cost) {
  int n = cost.length(), i = 0;
  while (i < n && (cost[i] == ' ' || cost[i] == '\t')) i++;
  bool negative = i < n && cost[i] == '-';
  if (negative) i++;
  int64_t amount = 0;
  for (; i < n && is_digit(cost[i]); i++)
    if (amount <= money_amount_limit) amount = amount * 10 + (cost[i] - '0');
  if (amount > money_amount_limit) amount = money_amount_limit;
  int digits = 0;
  bool rest = false;
  if (i < n && cost[i] == '.') {
    for (i++; i < n && is_digit(cost[i]); i++) {
      if (digits == aoc_max_digits) {
        rest = rest || cost[i] != '0';
        continue;
      }
      amount = amount * 10 + (cost[i] - '0');
      digits++;
    }
  }
  if (rest) amount++;
  if (negative && amount) amount = -amount;
  char text[128];
  snprintf(text, sizeof text,
           "charging;type=active;charging-info=currency;amount=%" PRId64 "%s",
           amount, multipliers[digits]);
  return str(text);
}
