// The prompt lists of the mailbox states: greeting, message counts, message
// playback, greeting choice and the fixed lists.
#include "callcontrol/calls.h"
#include "callcontrol/extension_settings.h"
#include "callcontrol/phrases.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/prompts.h"
#include "config/recording_files.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "config/time_zones.h"
#include "foundation/clock.h"
#include "foundation/constants.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "foundation/text_util.h"
#include "voicemail/mailbox.h"
#include "voicemail/mailbox_states.h"
#include "voicemail/message_store.h"
#include "webadmin/display_format.h"

// State names are compared as text, so each must stay unique. A new state also needs a branch in
// prompts(), or it is logged as illegal and plays nothing, and one in the key and media-end
// handlers if it should react there.
const str st_announcement("announcement");
const str st_announcement2("announcement2");
const str st_announcement3("announcement3");
const str st_anorec("anorec");
const str st_full("full");
const str st_record("record");
const str st_thanks("thanks");
const str st_thanks2("thanks2");
const str st_menu("menu");
const str st_read_messages("read_messages");
const str st_read_env("read_env");
const str st_read_short("read_short");
const str st_next_message("next_message");
const str st_message_deleted("message_deleted");
const str st_ask_pin("ask_pin");
const str st_wait_pin("wait_pin");
const str st_wrong_pin("wrong_pin");
const str st_name_greet("name_greet");
const str st_name_prerec("name_prerec");
const str st_name_rec("name_rec");
const str st_name_postrec("name_postrec");
const str st_name_play("name_play");
const str st_greet_prerec("greet_prerec");
const str st_greet_rec("greet_rec");
const str st_greet_postrec("greet_postrec");
const str st_greet_play("greet_play");
const str st_greet_list("greet_list");
const str st_pin_greet("pin_greet");
const str st_pin_enter("pin_enter");
const str st_pin_verify("pin_verify");
const str st_after_recording("after_recording");
const str st_move_mailbox("move_mailbox");
const str st_move_mb2("move_mb2");
const str st_move_confirm("move_confirm");
const str st_move_rec1("move_rec1");
const str st_move_rec2("move_rec2");
const str st_starcode("starcode");
const str st_call_back("call_back");
const str st_mm1("mm1");
const str st_mm2("mm2");
const str st_cc2("cc2");
const str st_mm3("mm3");
const str st_cc1("cc1");
const str st_rec1("rec1");
const str st_rec2("rec2");

namespace {

// Joins the non-empty items with single blanks.
struct items {
  // Empty items are skipped, so an optional part can be passed unchecked without leaving a double
  // blank: a, an empty item and b give "a b".
  str text;
  items& operator<<(const str& item) {
    if (item.empty()) return *this;
    if (!text.empty()) text += ' ';
    text += item;
    return *this;
  }
  // Goes through the str version, so literals follow the same blank and empty rules.
  items& operator<<(const char* item) { return *this << str(item); }
};

str press(int n) { return press_digit_prompt(n); }

// The row of the first entry of a message list; 0 when empty.
int first_message(const str& list) {
  return list.field(0, ' ').field(0, ':').to_int();
}

// Refuses empty text, signs and letters. greeting_choice() relies on this before it builds a file
// name from a stored entry.
bool only_digits(const str& s) {
  if (s.empty()) return false;
  for (int i = 0; i < s.length(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

}  // namespace

// The account's own target wins over the domain's. If both are empty there is no target, and the
// prompts leave out the operator offer.
str mailbox_escape_target(int domain, int account) {
  str own = get_extension_setting(account, col_mailbox_escape);
  return own.empty() ? domains.get(domain, col_mailbox_escape) : own;
}

// With col_name_use set to true this returns the recording's file name without checking that the
// file exists. Otherwise the alias is spelled, and an alias that cannot be spoken gives an empty
// part, which items drops.
str owner_name_part(int account) {
  if (get_extension_setting(account, col_name_use).equals_nocase("true"))
    return name_recording_file(account);
  str alias = user_alias_name(account);
  return is_speakable(alias) ? spell_digits(alias) : str();
}

str mailbox::name_part() { return owner_name_part(account); }

// A personal greeting replaces the standard text; one whose name is not usable counts as none.
// Without with_recording, as in st_anorec, both the hint about the tone and the beep are left out.
str mailbox::greeting(bool with_recording) {
  items out;
  str escape = mailbox_escape_target(domain, account);
  str personal = get_extension_setting(account, col_personal);
  if (!personal.empty() && !usable_recording_name(personal)) personal = str();
  if (personal.empty()) {
    str name_use = get_extension_setting(account, col_name_use);
    str name_file = name_recording_file(account);
    bool has_name = file_size(name_file) > 0;
    str alias = user_alias_name(account);
    // Here a recorded name is used unless the setting is exactly false, which differs from
    // owner_name_part(), where it must be true. A missing or empty recording falls back to the
    // spelled alias, and without a speakable alias the text names nobody.
    if (name_use == "false" || (!has_name && !is_speakable(alias))) {
      out << "$a/mb_you_have_reached.wav";
    } else {
      out << "$a/mb_this_is_the_mailbox_of.wav"
          << (has_name ? name_file : spell_digits(alias));
    }
    if (with_recording) out << "$a/mb_leave_msg_after_tone.wav";
    if (!escape.empty()) out << "$a/mb_connect_operator.wav" << c_press0;
  } else {
    out << personal;
    // After a personal greeting the standard additions can be switched off for the domain. Only
    // the text false does so; an empty setting keeps them.
    if (domains.get(domain, col_record_annoucement) != "false") {
      if (with_recording) out << "$a/mb_leave_msg_after_tone.wav";
      if (!escape.empty())
        out << "$a/mb_connect_operator.wav" << c_press0 << bi_space;
    }
  }
  // Kept last, so that nothing is spoken after the tone that tells the caller to begin.
  if (with_recording) out << mb_beep;
  return out.text;
}

// Builds one sentence from the two counts. One new and two saved give: you have, one, new, and, 2,
// saved, messages. The closing noun follows the sum, so one new and one saved still take the
// plural.
str mailbox::counts_list() {
  int n = new_count(), s = saved_count();
  items out;
  out << "$a/mb_you_have.wav";
  if (n > 0)
    out << (n == 1 ? str("$a/bi_1f.wav") : say_number(n)) << "$a/mb_new.wav";
  if (n > 0 && s > 0) out << "$a/mb_and.wav";
  if (s > 0) {
    out << (s == 1 ? str("$a/bi_1f.wav") : say_number(s));
    // The separate plural recording exists only in some languages; the others use mb_saved for
    // every count.
    if (s >= 2 && audio_file_known(str("mb_saved2"), call_language(row)))
      out << "$a/mb_saved2.wav";
    else
      out << "$a/mb_saved.wav";
  }
  if (n + s == 0)
    out << say_number(0) << "$a/mb_messages.wav" << bi_space2;
  else
    out << (n + s == 1 ? "$a/mb_message.wav" : "$a/mb_messages.wav");
  return out.text;
}

// The digits must match the keys in listen_key, which plays this list on 0. The wording for 6
// depends on the same recording as the state that listen_key chooses for that key.
str mailbox::help_list() {
  items out;
  out << "$a/mb_reverse.wav" << press(1) << "$a/mb_stop_playback.wav"
      << press(2) << "$a/mb_fastforward.wav" << press(3)
      << "$a/mb_to_repeat.wav" << press(4) << "$a/mb_to_envelope.wav"
      << press(5);
  out << (audio_file_known(str("mb_to_move2"), call_language(row))
              ? "$a/mb_to_move2.wav"
              : "$a/mb_to_move.wav")
      << press(6);
  return (out << "$a/mb_to_delete.wav" << press(7) << "$a/mb_to_callback.wav"
              << press(8) << "$a/mb_to_save.wav" << press(9) << bi_space2)
      .text;
}

// An empty result means that the message is gone or its sender cannot be spoken. listen_key and
// prompts() both use it to decide whether a callback is possible.
str mailbox::caller_text(int message) {
  if (!messages.row_exists(message)) return str();
  str text = address_local_user(messages.get(message, col_from), domain);
  return is_speakable(text) ? text : str();
}

// The long form gives the time received and the caller, the short form only the message's number;
// both end with the message itself. An empty list gives no prompts.
str mailbox::playback_list(bool envelope) {
  int m = first_message(message_list);
  if (!m) return str();
  items out;
  str urgent = messages.get(m, col_urgent);
  if (envelope) {
    out << "$a/bi_received.wav";
    time_ms start = time_ms_from_text(messages.get(m, col_start));
    // The wording follows the system-wide audio language, while the time is given in the account's
    // own zone.
    out << say_date_time(start, time_ms_now(),
                         get_setting(setting_language_audio),
                         account_time_zone(account));
    str caller = caller_text(m);
    if (!caller.empty()) out << bi_from << say_phone_number(caller);
  } else {
    out << "$a/mb_number.wav"
        << say_number(message_list.field(0, ' ').field(1, ':').to_int());
  }
  if (urgent == "urgent") out << "$a/mb_marked_urgent.wav";
  if (urgent == "private") out << "$a/mb_marked_private.wav";
  out << message_file(m);
  return out.text;
}

namespace {

// Offers the stored greetings and tidies the list on the way. With entries 1, 3 and 7, where 1 and
// 3 have audio, it offers 1 and 3, removes the file of 7 and stores the shorter list. The range 1
// to 5 must match greeting_key.
str greeting_choice(int account, const str& name) {
  items out;
  str column = get_extension_setting(account, col_personal_greetings);
  std::set<str> entries = split_to_set(column, ' ');
  std::set<str> kept;
  for (const str& e : entries) {
    if (e.empty()) continue;
    int n = e.to_int();
    // The file name is built only from pure digits, so an odd entry leaves the list without any
    // file being removed for it.
    str file = only_digits(e) ? personal_greeting_file(account, e) : str();
    if (only_digits(e) && n >= 1 && n <= 5 && file_size(file) > 0) {
      out << "$a/aa_for.wav" << file << press(n) << bi_space;
      kept.insert(e);
    } else if (!file.empty()) {
      remove_file(file);
    }
  }
  // kept can only lose entries, so comparing the sizes is enough to see a change; an unchanged
  // list is not written again.
  if (kept.size() != entries.size())
    set_extension_setting(account, col_personal_greetings, join_set(kept));
  // Key 0 is offered only when there is a name to play, key 9 in every case.
  if (!name.empty())
    out << "$a/aa_for.wav"
        << "$a/mb_this_is_the_mailbox_of.wav" << name << press(0) << bi_space;
  out << "$a/aa_for.wav"
      << "$a/mb_you_have_reached.wav" << press(9) << bi_space5;
  return out.text;
}

}  // namespace

// Returns the blank-separated prompt list for the current state. Building it is not free of side
// effects: st_greet_list may rewrite the stored greetings and remove files.
str mailbox::prompts() {
  const str& s = state;
  // With row 0 there is no call to ask for its language, so it stays empty.
  str lang = row ? call_language(row) : str();
  auto known = [&](const char* name) {
    return audio_file_known(str(name), lang);
  };
  items out;
  if (s == st_announcement) return greeting(true);
  if (s == st_anorec) return greeting(false);
  if (s == st_announcement2 || s == st_announcement3)
    return (out << "$a/mb_leave_msg_after_tone.wav" << mb_beep).text;
  if (s == st_full) return str("$a/mb_full.wav");
  // These states record or collect keys, so they play nothing.
  if (s == st_record || s == st_wait_pin || s == st_pin_enter ||
      s == st_name_rec || s == st_greet_rec || s == st_move_rec2 ||
      s == st_rec2)
    return str();
  if (s == st_thanks) return str("$a/mb_thank_you_for_message.wav");
  if (s == st_thanks2 || s == st_message_deleted)
    return str("$a/mb_message_deleted.wav");
  if (s == st_menu) {
    out << "$a/mb_main_menu.wav"
        << "$a/mb_main_menu1.wav"
        << "$a/mb_main_menu2.wav"
        << "$a/mb_main_menu3.wav"
        << "$a/mb_main_menu4.wav";
    if (known("mb_enter_choice2")) out << "$a/mb_enter_choice2.wav" << press(5);
    return (out << "$a/mb_main_menu9.wav" << bi_space5).text;
  }
  if (s == st_read_messages) return counts_list();
  if (s == st_read_env) return playback_list(true);
  if (s == st_read_short) return playback_list(false);
  if (s == st_next_message) {
    out << "$a/mb_end_of_message.wav"
        << "$a/mb_to_repeat.wav" << press(4) << bi_spaceh
        << "$a/mb_to_delete.wav" << press(7) << bi_spaceh;
    // Offered under the same condition that listen_key sets for key 8, so the caller is not sent
    // to a key that does nothing.
    if (!caller_text(first_message(message_list)).empty())
      out << "$a/mb_to_callback.wav" << press(8) << bi_spaceh;
    return (out << "$a/mb_to_help.wav" << press(0) << bi_space2).text;
  }
  if (s == st_ask_pin) return str("$a/ex_enter_access_code.wav");
  if (s == st_wrong_pin)
    return (out << "$a/mb_wrong_pin.wav" << bi_space2).text;
  if (s == st_name_greet)
    return (out << "$a/mb_no_name_ask1.wav"
                << "$a/mb_no_name_ask2.wav"
                << "$a/mb_no_name_ask3.wav" << bi_space2)
        .text;
  if (s == st_name_prerec)
    return (out << "$a/mb_record_name_start.wav" << mb_beep).text;
  // One text serves both, because name_key and greeting_key give the keys 1 to 4 matching
  // meanings: play, use, record again, do not keep.
  if (s == st_name_postrec || s == st_greet_postrec)
    return (out << "$a/mb_record_name_verify.wav" << bi_space2).text;
  if (s == st_name_play) return name_recording_file(account);
  if (s == st_greet_prerec)
    return (out << "$a/mb_record_greet_start.wav" << mb_beep).text;
  if (s == st_greet_play) return personal_greeting_file(account, str("1"));
  if (s == st_greet_list) return greeting_choice(account, name_part());
  if (s == st_pin_greet)
    return (out << "$a/mb_pin_greet.wav" << bi_space2).text;
  // Reads the new PIN back from digits, so new_pin_key must leave them in place until the owner
  // confirms.
  if (s == st_pin_verify)
    return (out << "$a/mb_pin_verify1.wav" << spell_digits(digits)
                << "$a/mb_pin_verify2.wav" << bi_space2)
        .text;
  if (s == st_after_recording) {
    out << "$a/mb_after_recording.wav";
    if (!mailbox_escape_target(domain, account).empty())
      out << "$a/mb_connect_operator.wav" << c_press0;
    return (out << bi_space << "$a/mb_to_send.wav" << name_part() << press(9)
                << bi_space2)
        .text;
  }
  if (s == st_move_mailbox)
    return (out << "$a/mb_move_mailbox.wav" << bi_space2).text;
  if (s == st_move_mb2) {
    out << "$a/mb_move.wav" << press(1) << "$a/mb_copy.wav" << press(2);
    int m = first_message(message_list);
    // A comment is offered only when the message's type is something other than msg.
    if (messages.get(m, col_type) != "msg")
      out << "$a/mb_to_comment.wav" << press(3);
    // Keys 4 and 5 are announced only if the call's language has the recordings for them.
    if (known("mb_to_mark_urgent"))
      out << "$a/mb_to_mark_urgent.wav" << press(4);
    if (known("mb_to_mark_private"))
      out << "$a/mb_to_mark_private.wav" << press(5);
    return (out << bi_space2).text;
  }
  if (s == st_move_confirm)
    return (out << "$a/mb_to_send.wav" << spell_digits(digits) << press(1)
                << bi_space << "$a/mb_to_comment.wav" << bi_space
                << "$a/mb_to_copy.wav" << bi_space2)
        .text;
  if (s == st_move_rec1)
    return (out << "$a/code_record_start.wav" << mb_beep).text;
  if (s == st_starcode) return bi_space2;
  // Spells the number that listen_key put into digits, the same one that key 1 then dials.
  if (s == st_call_back)
    return (out << "$a/mb_callback_number.wav" << spell_digits(digits)
                << "$a/mb_confirm.wav" << c_press1 << "$a/mb_cancel.wav"
                << c_press_star << bi_space2)
        .text;
  if (s == st_mm1) return (out << "$a/code_speeda.wav" << bi_space2).text;
  if (s == st_mm2 || s == st_cc2)
    return (out << "$a/aa_not_existing.wav" << bi_space2).text;
  // Only a pause, but its end is what makes media_end_owner call after_move_or_copy().
  if (s == st_mm3) return bi_space;
  if (s == st_cc1)
    return (out << "$a/mb_sendmessagerecipalm.wav" << bi_space2).text;
  if (s == st_rec1) return (out << "$a/mb_recordmessage.wav" << mb_beep).text;
  // Reached only by a state without a branch above; it is logged and plays nothing.
  if (log_enabled(log_app, 0))
    log_write(log_app, 0, str::format("Mailbox: Illegal state %s", &s),
              str::null);
  return str();
}
