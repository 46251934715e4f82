#include "config/account_guessing.h"

#include "config/account_lookups.h"
#include "foundation/log.h"

namespace {

guess_waits& table() {
  static guess_waits waits(guess_rule{
      account_guess_free, account_guess_first_ms, account_guess_cap_ms,
      account_guess_forget_ms, account_guess_keys});
  return waits;
}

}  // namespace

int64_t account_answer_wait_ms(int account) {
  if (account == 0) return 0;
  return table().wait_ms(str(account, 1), guess_clock_ms());
}

void account_answer_failed(int account) {
  if (account == 0) return;
  str key(account, 1);
  table().failed(key, guess_clock_ms());
  if (table().failures(key, guess_clock_ms()) != account_guess_free) return;
  if (!log_enabled(log_general, 3)) return;
  str name = user_alias_name(account);
  log_write(log_general, 3,
            str::format("Account %s: wrong passwords from several tries, its "
                        "answers wait from now on",
                        &name),
            str::null);
}

void account_answer_right(int account) {
  if (account != 0) table().succeeded(str(account, 1));
}

void account_guessing_clear() { table().clear(); }
