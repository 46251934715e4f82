// Copying a message into the mailboxes an account stands for.
#include <set>
#include <vector>

#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "foundation/files.h"
#include "voicemail/mailbox.h"
#include "voicemail/message_store.h"
#include "voicemail/mwi.h"
#include "voicemail/notice_emails.h"
#include "voicemail/system_email.h"

namespace {

// The blank-separated recipients of the destination: the number for an
// extension, the agents of an agent group, the three stages of a hunt
// group; empty for every other account type.
str recipient_list(int destination, const str& number) {
  str type = users.get(destination, col_type);
  // For a group this is its row in the acds or hunts table, not an account number.
  int id = users.get(destination, col_id).to_int();
  if (type == "extensions") return number;
  if (type == "acds") return acds.get(id, col_agents);
  if (type != "hunts") return str();
  str out;
  // Empty stages are skipped without leaving extra blanks: "40", "" and "41 42" give "40 41 42".
  for (const str* column : {&col_st1_ext, &col_st2_ext, &col_st3_ext}) {
    str part = hunts.get(id, *column);
    if (part.empty()) continue;
    if (!out.empty()) out += " ";
    out += part;
  }
  return out;
}

}  // namespace

bool mailbox_copy_message(int destination, int own_account, int message,
                          const str& number) {
  str list = recipient_list(destination, number);
  std::vector<str> entries;
  // Splits at blanks and ignores runs of them, so "40  41" yields two entries.
  for (int at = 0; at < list.length();) {
    int end = at;
    while (end < list.length() && list[end] != ' ') ++end;
    if (end > at) entries.push_back(list.substr(at, end - at));
    at = end + 1;
  }
  if (entries.empty()) return false;
  str source = message_file(message);
  // The sound is read once, before any row is made, so an unreadable or empty file leaves no
  // half-made copies behind.
  str bytes = source.empty() ? str() : read_file(source, true);
  if (bytes.empty()) return false;
  int domain = user_domain(own_account);
  bool to_extension = is_extension_account(destination);
  std::set<int> done;
  for (const str& entry : entries) {
    int recipient = find_account(domain, entry, false);
    // Duplicates are found by account and not by text, so two names of one extension, or one
    // listed in two hunt stages, get a single copy. Entries that are not extensions are skipped.
    if (!is_extension_account(recipient) || done.count(recipient)) continue;
    done.insert(recipient);
    int copy = messages.new_row(false);
    if (!copy) continue;
    // Named after the new row, so copies never share a file: row 57 gets recordings/msg57.wav.
    str file = str::format("recordings/msg%d.wav", copy);
    messages.set(copy, col_user, str(recipient, 1), false, false);
    messages.set(copy, col_from, messages.get(message, col_from), false, false);
    messages.set(copy, col_start, messages.get(message, col_start), false,
                 false);
    messages.set(copy, col_filename, file, false, false);
    // New for the recipient even when the source has been heard already.
    messages.set(copy, col_new, str("true"), false, false);
    messages.set(copy, col_urgent, messages.get(message, col_urgent), false,
                 false);
    messages.set(copy, col_duration, messages.get(message, col_duration), false,
                 false);
    messages.set(copy, col_type, str("vmail"), true, true);
    // A row without its sound file would be a message that cannot be played, so it is removed and
    // the next recipient is tried.
    if (!write_file(bytes, file)) {
      messages.delete_row(copy);
      continue;
    }
    // Sent only once the file is written and the row complete.
    send_voicemail_email(copy);
    mailbox_update_mwi(recipient);
    // The cell phone is called only when the destination is a single extension; members of a group
    // get just the e-mail and the message-waiting update.
    if (to_extension && messages.row_exists(message))
      start_cell_mwi_call(recipient);
  }
  return true;
}
