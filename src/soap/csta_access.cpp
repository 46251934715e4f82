#include "soap/csta_access.h"

#include "callcontrol/calls.h"
#include "config/account_lookups.h"
#include "config/schema.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "web/http_session.h"

namespace {

constexpr int log_refusal = 5;

int session_account(http_session& s) { return s.variable_int(str("id")); }
int session_domain(http_session& s) { return s.variable_int(str("domain")); }

// The leg belongs to the account.
bool leg_of(int leg, int account) {
  if (calls.get(leg, col_extension).to_int() == account) return true;
  if (calls.get(leg, col_ivr_user).to_int() == account) return true;
  return calls.get(leg, col_type) == c_type_caller &&
         calls.get(leg, col_ivr_var1).to_int() == account;
}

bool call_of_account(int row, int account) {
  int primary = call_find_primary(row);
  if (leg_of(row, account) || leg_of(primary, account)) return true;
  str key = calls.get(primary, col_id);
  if (key.empty()) return false;
  for (int leg : calls.select_head(col_reference, key, '#'))
    if (leg_of(leg, account)) return true;
  return false;
}

}  // namespace

bool csta_session_may_use_account(http_session* session, int account) {
  if (session == nullptr || session->level == level_system_admin) return true;
  if (session->level == level_domain_admin)
    return user_domain(account) == session_domain(*session);
  if (session->level == level_user)
    return account != 0 && account == session_account(*session);
  return false;
}

bool csta_session_may_clear_call(http_session* session, int row) {
  if (session == nullptr || session->level == level_system_admin) return true;
  if (session->level == level_domain_admin) {
    int domain = session_domain(*session);
    return domain != 0 && calls.get(row, col_domain).to_int() == domain;
  }
  if (session->level == level_user) {
    int account = session_account(*session);
    return account != 0 && call_of_account(row, account);
  }
  return false;
}

void csta_log_refusal(http_session* session, const str& what) {
  if (!log_enabled(log_soap, log_refusal)) return;
  str who = session ? user_at_domain(session_account(*session)) : str();
  log_write(log_soap, log_refusal,
            str::format("CSTA: %s not allowed for session of %s", &what, &who),
            str::null);
}
