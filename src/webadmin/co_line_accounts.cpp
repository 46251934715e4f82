/*
 * Reconciles a trunk's colines rows with the words of a list in two passes over one shared set.
 * The first pass walks the existing rows, updates those a word names, deletes the accounts of the
 * others and takes each matched word out of the set. The second creates an account and a row for
 * the words still in it, so it must run last.
 */
#include "webadmin/co_line_accounts.h"

#include <set>
#include <vector>

#include "config/account_lookups.h"
#include "config/schema.h"
#include "foundation/log.h"
#include "web/http_session.h"
#include "webadmin/accounts.h"

namespace {
const str blank(" ");

// A word's name and type: the parts before and after its first ":".
str name_of(const str& word) {
  int colon = word.find(str(":"));
  return colon < 0 ? word : word.left(colon);
}
// Splits at the first colon only: "a:b:c" has the name "a" and the type "b:c".
str type_of(const str& word) {
  int colon = word.find(str(":"));
  return colon < 0 ? str() : word.substr(colon + 1);
}
}  // namespace

void create_co_lines(int trunk, const str& list, const str& subscribe) {
  int domain = trunks.get(trunk, col_domain).to_int();
  std::set<str> wanted;
  for (int i = 0;; i++) {
    str word = list.word(i, blank);
    if (word.empty()) break;
    wanted.insert(word);
  }
  for (int line :
       colines.select(col_trunk, str(trunk, 1), table::all, 0, false)) {
    int account = users.find2(col_type, t_colines, col_id, str(line, 1));
    // A row with no account of this type has no name to compare, so it is left alone.
    if (!account) continue;
    str name = user_alias_name(account);
    auto kept = wanted.end();
    for (auto it = wanted.begin(); it != wanted.end(); ++it)
      if (name_of(*it) == name) {
        kept = it;
        break;
      }
    if (kept == wanted.end()) {
      delete_account(account);
      continue;
    }
    users.set(account, col_dialog_subscribe, subscribe, true, true);
    colines.set(line, col_type, type_of(*kept), true, true);
    // Must follow the use of *kept above; a word left in the set would be created again below.
    wanted.erase(kept);
  }
  for (const str& word : wanted) {
    str name = name_of(word);
    if (name.empty()) continue;
    // A fresh session carries just the level and the trunk's domain, so nothing from a user's own
    // session reaches create_account.
    http_session session;
    session.level = level_system_admin;
    session.variable(str("domain")) = str(domain, 1);
    int account = create_account(session, std::vector<str>{name}, t_colines);
    if (!account) {
      if (log_enabled(log_app, 4))
        log_write(log_app, 4, str::format("Could not create CO line %s", &name),
                  str::null);
      continue;
    }
    // The row is made only once the account exists, so a refused name leaves no colines row
    // behind.
    int line = colines.new_row(true);
    users.set(account, col_id, str(line, 1), false, false);
    users.set(account, col_dialog_subscribe, subscribe, true, true);
    colines.set(line, col_trunk, str(trunk, 1), false, false);
    colines.set(line, col_type, type_of(word), true, true);
  }
}
