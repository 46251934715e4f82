// The owner's moving and copying of messages: the move and copy menu, the
// destination numbers, the comment, and the owner recording for other
// mailboxes.
#include "callcontrol/calls.h"
#include "config/name_lookups.h"
#include "config/prompts.h"
#include "config/recording_files.h"
#include "config/schema.h"
#include "foundation/constants.h"
#include "voicemail/mailbox.h"
#include "voicemail/mailbox_states.h"
#include "voicemail/message_store.h"

namespace {

bool is_digit_key(const str& k) { return k[0] >= '0' && k[0] <= '9'; }

// The destination's part after "moving" or "copied": "to" and its name file
// when its name_use is "true", else "to extension" and its alias spelled
// when speakable, else empty.
str destination_name_part(int destination) {
  str part = owner_name_part(destination);
  if (part.empty()) return part;
  // With a recorded name this gives "$a/bi_to.wav" and the name file; with a spelled alias
  // "$a/aa_extension.wav" stands between them.
  str out("$a/bi_to.wav ");
  if (!get_extension_setting(destination, col_name_use).equals_nocase("true"))
    out += "$a/aa_extension.wav ";
  out += part;
  return out;
}

}  // namespace

// An owner recording has no place in the message list, so the owner returns to the menu, where
// enter_state deletes it. Otherwise the first list entry is played: the next message after a move,
// which dropped its entry, or the same one after a copy, which keeps it.
void mailbox::after_move_or_copy() {
  if (messages.row_exists(current) && messages.get(current, col_type) == "msg")
    enter_state(st_menu);
  else
    next_message(false);
}

void mailbox::move_key(const str& k) {
  const str& s = state;
  // Chooses between the two menu forms: st_move_mb2 if its prompt exists in the call's language,
  // else st_move_confirm.
  bool to_move2 = audio_file_known(str("mb_to_move2"), call_language(row));
  if (s == st_rec2) {
    if (k == "#" || k == c_star) {
      // The new recording becomes the only list entry, for example "57:1", so that the move, copy
      // and comment steps find it with first_entry like a received message.
      message_list = str(current, 1);
      message_list += ":1";
      enter_state(st_move_mb2);
    }
  } else if (s == st_move_mb2) {
    if (k == "1" || k == "2") {
      digits = str();
      enter_state(k == "1" ? st_mm1 : st_cc1);
    } else if (k == "3") {
      enter_state(st_move_rec1);
    } else if (k == "4" || k == "5") {
      bool urgent = k == "4";
      if (messages.row_exists(current))
        messages.set(current, col_urgent, str(urgent ? "urgent" : "private"),
                     true, true);
      // Set directly, so the menu stays active and its other keys still work after the
      // confirmation.
      pending =
          urgent ? "$a/mb_message_urgent.wav" : "$a/mb_message_private.wav";
      pending += " ";
      pending += bi_space2;
      play_prompts();
    } else if (k == c_star) {
      if (messages.row_exists(current) &&
          messages.get(current, col_type) == "msg")
        enter_state(st_menu);
      else
        enter_state(st_next_message);
    }
  } else if (s == st_mm2 || s == st_mm3 || s == st_cc2) {
    if (k == "#" || k == c_star) after_move_or_copy();
  } else if (s == st_move_confirm) {
    if (k == "1") move_confirmed();
    if (k == "2") enter_state(st_move_rec1);
    if (k == "3") copy_confirmed();
    if (k == c_star) {
      digits = str();
      enter_state(st_next_message);
    }
  } else if (s == st_move_rec1) {
    if (k == "#") enter_state(st_move_rec2);
    if (k == c_star) enter_state(to_move2 ? st_move_mb2 : st_move_confirm);
  } else if (s == st_move_rec2 && (k == "#" || k == c_star)) {
    // The comment column was filled when recording began. The star key empties it again, while #
    // keeps the comment; both return to the menu.
    int m = first_entry();
    if (k == c_star && messages.row_exists(m))
      messages.set(m, col_comment, str(), true, true);
    enter_state(to_move2 ? st_move_mb2 : st_move_confirm);
  }
}

// Collects the destination number in digits, which lasts across events because it is stored in the
// call row.
void mailbox::destination_key(const str& k) {
  const str& s = state;
  answer();
  if (is_digit_key(k)) {
    digits += k;
    // Here the number completes itself: once the digits typed so far name an account, # is
    // supplied as if the owner had pressed it. In st_mm1 and st_cc1 the owner must press it.
    if (s == st_move_mailbox && find_account(domain, digits, false))
      on_dtmf(str("#"));
    return;
  }
  if (s == st_move_mailbox) {
    if (k == "#") {
      if (find_account(domain, digits, false)) {
        enter_state(st_move_confirm);
        return;
      }
      digits = str();
      pending = "$a/mb_move_noexist.wav";
      play_prompts();
    } else if (k == c_star) {
      // The star key first clears a number begun by mistake; with nothing typed it leaves for the
      // next message.
      bool typed = !digits.empty();
      digits = str();
      enter_state(typed ? st_move_mailbox : st_next_message);
    }
  } else if (k == "#") {
    if (s == st_mm1)
      move_in_mm1();
    else
      copy_in_cc1();
  } else if (k == c_star && s == st_cc1) {
    digits = str();
    enter_state(st_cc1);
  } else {
    enter_state(st_move_mb2);
  }
}

void mailbox::move_in_mm1() {
  int destination = find_account(domain, digits, false);
  // Only an extension can receive a moved message. The entry is still in the list at this point,
  // so nothing is lost.
  if (!is_extension_account(destination)) {
    enter_state(st_mm2);
    return;
  }
  // Must be read before drop_entry removes it from the list.
  int m = first_entry();
  drop_entry();
  if (!m || !messages.row_exists(m)) return;
  messages.set(m, col_type, str("vmail"), false, false);
  messages.set(m, col_user, str(destination, 1), false, false);
  messages.set(m, col_new, str("true"), true, true);
  // The row already carries the new owner, so the e-mail and the message-waiting update go to the
  // destination. The mailbox that gave the message away is updated separately below.
  mailbox_notify_message(m);
  pending = "$a/mb_moving.wav";
  str part = destination_name_part(destination);
  if (!part.empty()) {
    pending += " ";
    pending += part;
  }
  play_prompts();
  digits = str();
  mailbox_update_mwi(account);
}

void mailbox::move_confirmed() {
  int destination = find_account(domain, digits, false);
  // An unknown number returns before the list entry is dropped.
  if (!destination) return;
  int m = first_entry();
  drop_entry();
  if (!m) return;
  if (!is_extension_account(destination) || !messages.row_exists(m)) {
    pending = "$a/mb_move_noexist.wav";
  } else {
    // An owner recording given away becomes a message of the new mailbox
    // (left as "msg" it would be neither listed nor kept there).
    messages.set(m, col_type, str("vmail"), false, false);
    messages.set(m, col_user, str(destination, 1), false, false);
    messages.set(m, col_new, str("true"), true, true);
    mailbox_notify_message(m);
    mailbox_update_mwi(account);
    pending = "$a/mb_moving.wav";
  }
  play_prompts();
}

void mailbox::copy_in_cc1() {
  // Pressing # without a number ends the copying.
  if (digits.empty()) {
    after_move_or_copy();
    return;
  }
  int destination = find_account(domain, digits, false);
  int m = first_entry();
  // The entry is not dropped, so the same message can be copied again to another number.
  if (!destination || !m ||
      !mailbox_copy_message(destination, account, m, digits)) {
    pending = "$a/aa_not_existing.wav";
  } else {
    pending = "$a/mb_copied.wav";
    // The destination is spoken only for a single extension; for a group the owner hears just that
    // the message was copied.
    if (is_extension_account(destination)) {
      str part = destination_name_part(destination);
      if (!part.empty()) {
        pending += " ";
        pending += part;
      }
    }
  }
  play_prompts();
  // Cleared last because the copy needs the typed number as its recipient when the destination is
  // an extension.
  digits = str();
}

void mailbox::copy_confirmed() {
  int destination = find_account(domain, digits, false);
  int m = first_entry();
  if (!destination || !m) return;
  if (mailbox_copy_message(destination, account, m, digits)) {
    // Success asks for a further destination with an empty number, the message still being first
    // in the list. After a failure the state and the digits stay as they were.
    digits = str();
    enter_state(st_move_mailbox);
    return;
  }
  pending = "$a/mb_move_noexist.wav";
  play_prompts();
}
