/*
 * Sends one text from an account to the phones of another by collecting the Call-IDs of the
 * receiver's registrations and handing them to the bus in a single command.
 */
#include "callcontrol/instant_messages.h"

#include <map>
#include <set>

#include "bus/in_dialog_messages.h"
#include "callcontrol/registration_queries.h"
#include "config/account_lookups.h"
#include "config/schema.h"
#include "foundation/text_util.h"

namespace {

const str method_message("MESSAGE");
const str header_subject("Subject");

}  // namespace

int send_instant_message(int from_account, int to_account, const str& body,
                         const str& type, const str& subject) {
  str from = user_name_addr(from_account, str());
  str to = user_name_addr(to_account, str());
  str call_id = secret_random_alnum(8);
  call_id += "@pbx";
  std::map<str, str> headers;
  // With an empty subject the map stays empty and no header is passed.
  if (!subject.empty()) headers[header_subject] = subject;
  // Watchers' subscriptions also name the account: only its own phones.
  std::set<str> ids;
  for (int row : user_registrations(to_account, str()))
    ids.insert(registrations.get(row, col_callid));
  send_message(ids, method_message, from, to, call_id, type, body, headers);
  // The set drops duplicate Call-IDs, so registrations that share one count once.
  return static_cast<int>(ids.size());
}
