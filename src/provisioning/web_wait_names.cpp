// The account-state poll by the names of the watched accounts.
#include "config/name_lookups.h"
#include "foundation/run_locks.h"
#include "foundation/text_util.h"
#include "provisioning/web_waits.h"

str wait_for_state_change(int limit_ms, int domain, const str& names,
                          const str& token, web_wait_client& client) {
  assert_locked(ctrl_run_mutex, "wait_for_state_change");
  std::set<int> watched;
  for (const str& piece : split_to_list(names, ' ')) {
    int account = find_account(domain, trim(piece, str::lws), false);
    if (account != 0) watched.insert(account);
  }
  return wait_for_state_change(limit_ms, watched, token, client);
}
