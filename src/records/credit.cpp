#include "records/credit.h"

#include <vector>

#include "callcontrol/calls.h"
#include "config/account_lookups.h"
#include "config/schema.h"
#include "records/money.h"

namespace {

// Where a pool's credit is kept: a users row, else a domains row.
struct pool {
  bool domain = false;
  int row = 0;
  bool operator==(const pool& o) const {
    return domain == o.domain && row == o.row;
  }
};

struct reservation {
  str leg_key, call_key;
  pool where;
  int64_t units;  // the amount in 10^-9
};

std::vector<reservation> ledger;

pool pool_of(int account) {
  pool p;
  if (account <= 0) return p;
  if (!users.get(account, col_credit).empty()) {
    p.row = account;
    return p;
  }
  p.domain = true;
  p.row = user_domain(account);
  return p;
}

str pool_credit(const pool& p) {
  if (p.row <= 0) return str();
  return p.domain ? domains.get(p.row, col_credit)
                  : users.get(p.row, col_credit);
}

// The sum of the pool's live reservations in 10^-9; entries of gone legs
// are dropped.
__int128 reserved_in(const pool& p) {
  __int128 total = 0;
  for (size_t i = 0; i < ledger.size();) {
    if (!call_find(ledger[i].leg_key)) {
      ledger.erase(ledger.begin() + i);
      continue;
    }
    if (ledger[i].where == p) total += ledger[i].units;
    i++;
  }
  return total;
}

}  // namespace

bool credit_sufficient(int account, const str& amount) {
  pool p = pool_of(account);
  if (p.row <= 0) return false;
  __int128 left = static_cast<__int128>(money_units(pool_credit(p))) -
                  reserved_in(p) - money_units(amount);
  return left >= 0;
}

void credit_debit(int account, const str& amount) {
  pool p = pool_of(account);
  if (p.row <= 0) return;
  str credit = decimal_sub(pool_credit(p), amount);
  if (p.domain)
    domains.set(p.row, col_credit, credit, true, false);
  else
    users.set(p.row, col_credit, credit, true, false);
}

void credit_reserve(int account, const str& leg_key, const str& call_key,
                    const str& amount) {
  pool p = pool_of(account);
  if (p.row <= 0 || leg_key.empty()) return;
  credit_release_leg(leg_key);
  ledger.push_back(reservation{leg_key, call_key, p, money_units(amount)});
}

void credit_release_leg(const str& leg_key) {
  for (size_t i = 0; i < ledger.size();) {
    if (ledger[i].leg_key == leg_key)
      ledger.erase(ledger.begin() + i);
    else
      i++;
  }
}

void credit_release_call(const str& key) {
  for (size_t i = 0; i < ledger.size();) {
    if (ledger[i].call_key == key || ledger[i].leg_key == key)
      ledger.erase(ledger.begin() + i);
    else
      i++;
  }
}

int credit_reservation_count() {
  int n = 0;
  for (const reservation& r : ledger)
    if (call_find(r.leg_key)) n++;
  return n;
}

void credit_reservations_clear() { ledger.clear(); }
