/*
 * Counts wrong passwords per account and tells callers how long an answer has to wait. One table
 * serves two kinds of key: users rows by number, and free texts through named_key. Callers ask for
 * the wait, then report the outcome as failed or right; the waiting itself is left to them.
 */
#include "config/account_guessing.h"

#include "config/account_lookups.h"
#include "foundation/log.h"

namespace {

// Built on first use. The values fill guess_rule by position, so their order must follow its
// members.
guess_waits& table() {
  static guess_waits waits(guess_rule{
      account_guess_free, account_guess_first_ms, account_guess_cap_ms,
      account_guess_forget_ms, account_guess_keys});
  return waits;
}

// Keys of rows are their numbers; the others start with a letter.
str named_key(const str& key) { return "k" + key; }

void log_waits_begin(const str& key, const str& name) {
  // Must run after the failure is counted. Testing for equality, not for "at least", logs the line
  // when the count reaches the limit and not again for each further failure.
  if (table().failures(key, guess_clock_ms()) != account_guess_free) return;
  if (!log_enabled(log_general, 3)) return;
  log_write(log_general, 3,
            str::format("Account %s: wrong passwords from several tries, its "
                        "answers wait from now on",
                        &name),
            str::null);
}

}  // namespace

int64_t account_answer_wait_ms(int account) {
  // Row 0 means no account; it is never counted, or all unknown accounts would share one wait.
  if (account == 0) return 0;
  return table().wait_ms(str(account, 1), guess_clock_ms());
}

void account_answer_failed(int account) {
  if (account == 0) return;
  str key(account, 1);
  table().failed(key, guess_clock_ms());
  // Tested here as well so that the alias name is looked up only when the line may be due.
  if (table().failures(key, guess_clock_ms()) == account_guess_free)
    log_waits_begin(key, user_alias_name(account));
}

void account_answer_right(int account) {
  if (account != 0) table().succeeded(str(account, 1));
}

int64_t account_key_wait_ms(const str& key) {
  return table().wait_ms(named_key(key), guess_clock_ms());
}

void account_key_failed(const str& key, const str& name) {
  str k = named_key(key);
  table().failed(k, guess_clock_ms());
  log_waits_begin(k, name);
}

void account_key_right(const str& key) { table().succeeded(named_key(key)); }

int account_key_failures(const str& key) {
  return table().failures(named_key(key), guess_clock_ms());
}

int64_t account_key_next_wait_ms(const str& key) {
  return table().next_wait_ms(named_key(key), guess_clock_ms());
}

void account_guessing_clear() { table().clear(); }
