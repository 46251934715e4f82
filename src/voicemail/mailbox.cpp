// The mailbox object: loading and write-back, entering a state, playing,
// the end of playback and the named timers.
#include "voicemail/mailbox.h"

#include "bus/call_state_messages.h"
#include "bus/playback_messages.h"
#include "bus/recording_messages.h"
#include "callcontrol/call_columns.h"
#include "callcontrol/call_ending.h"
#include "callcontrol/call_statistics.h"
#include "callcontrol/calls.h"
#include "callcontrol/extension_settings.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/prompts.h"
#include "config/recording_files.h"
#include "config/schema.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "foundation/text_util.h"
#include "services/dialog_timers.h"
#include "sip/status_codes.h"
#include "voicemail/mailbox_states.h"
#include "voicemail/message_store.h"
#include "voicemail/notice_emails.h"

namespace {

// Names of the dialog timers that enter_state arms and on_timeout tests together with the state,
// so a "stop" that fires after the caller has left st_record ends no recording.
const str timer_stop("stop");
const str timer_comment("comment");
const str recording_id("mailbox");
// Added to each span given to set_inactivity_timer: 0 gives 300 seconds, a 120 second message
// limit gives 420.
const int inactivity_base_seconds = 300;
const int after_recording_seconds = 30;
// Stands in for the limit when the domain has none: 3300 plus the base of 300 keeps the call for
// 3600 seconds.
const int unlimited_message_seconds = 3300;

// The domain's longest message in seconds (0 or less: no limit).
int max_message_seconds(int domain) {
  return domains.get(domain, col_max_mb_duration).to_int();
}

// In these states play_prompts sends one file at a time with the chosen speed, instead of the
// whole list at once.
bool playback_state(const str& s) {
  return s == st_read_short || s == st_read_env;
}

bool recording_state(const str& s) {
  return s == st_record || s == st_name_rec || s == st_greet_rec ||
         s == st_rec2 || s == st_move_rec2;
}

// States reported to the call statistics as "dw"; enter_state reports the rest as "dt".
bool waiting_state(const str& s) {
  return s == st_announcement || s == st_announcement2 ||
         s == st_announcement3 || s == st_anorec || s == st_full ||
         s == st_thanks || s == st_thanks2 || s == st_after_recording;
}

}  // namespace

// Each column is kept twice, as a working value and as the read_ copy that the destructor compares
// it with. A missing call leaves row at 0, which the event methods test before they act.
mailbox::mailbox(const str& k) : key(k) {
  row = calls.find(col_id, key);
  if (!row) {
    if (log_enabled(log_app, 0))
      log_write(log_app, 0, str::format("Mailbox: Cannot find call %s", &key),
                str::null);
    return;
  }
  account = calls.get(row, col_ivr_user).to_int();
  domain = user_domain(account);
  state = read_state = calls.get(row, col_ivr_state);
  pending = read_pending = calls.get(row, col_ivr_files);
  message_list = read_list = calls.get(row, col_ivr_var1);
  digits = read_digits = calls.get(row, col_ivr_var2);
  count_text = read_counts = calls.get(row, col_ivr_var3);
  // The text is kept beside the number because the write-back compares texts.
  read_current = calls.get(row, col_ivr_var4);
  current = read_current.to_int();
  speed = read_speed = calls.get(row, col_ivr_var5);
}

mailbox::~mailbox() {
  // The row may have been deleted while the event was handled, so a nonzero row is looked up again
  // before anything is written.
  if (!row || !calls.row_exists(row)) return;
  // Zero is stored as empty text, not as "0".
  const str current_text = current ? str(current, 1) : str();
  write_changed_call_columns(row,
                             {{col_ivr_state, state, read_state},
                              {col_ivr_files, pending, read_pending},
                              {col_ivr_var1, message_list, read_list},
                              {col_ivr_var2, digits, read_digits},
                              {col_ivr_var3, count_text, read_counts},
                              {col_ivr_var4, current_text, read_current},
                              {col_ivr_var5, speed, read_speed}},
                             true);
}

// The counts are kept as one text: "2 5 1 0" means two fresh, five saved, one urgent fresh and no
// urgent saved message, and new_count and saved_count read fields 0 and 1. The loaded flag is not
// written to the call row, so an object built for a later event lists the messages again when it
// first needs a count.
void mailbox::load_messages() {
  message_counts c;
  message_list = mailbox_list_messages(account, c);
  count_text = str::format("%d %d %d %d", c.fresh, c.saved, c.urgent_fresh,
                           c.urgent_saved);
  loaded = true;
}

int mailbox::new_count() {
  if (!loaded) load_messages();
  return count_text.field(0, ' ').to_int();
}

int mailbox::saved_count() {
  if (!loaded) load_messages();
  return count_text.field(1, ' ').to_int();
}

void mailbox::answer() {
  send_set_dialog_state(key, str(), false, false, str(), true, sip_ok, c_ok,
                        str());
}

void mailbox::set_inactivity_timer(int seconds) {
  set_call_timeout(key, seconds + inactivity_base_seconds, c_inactive);
}

// With drop, "12:1 15:0" becomes "15:0" and message 15 is played. Without it the first entry is
// played as the list stands, for callers that have already removed theirs. An empty list leads
// back to the menu.
void mailbox::next_message(bool drop) {
  if (drop) {
    int space = message_list.find(str(" "));
    message_list = space < 0 ? str() : message_list.substr(space + 1);
  }
  if (message_list.empty()) {
    enter_state(st_menu);
    return;
  }
  current = message_list.field(0, ' ').field(0, ':').to_int();
  enter_state(st_read_short);
}

// Removes the "msg" rows that st_rec2 creates for the owner's own recordings. Those given away
// have become "vmail" rows of another account by then and are not selected.
void mailbox::delete_owner_recordings() {
  for (int m : messages.select2(col_user, str(account, 1), col_type, str("msg"),
                                table::all, 0, false))
    delete_message(m);
}

str mailbox::new_message(const str& type) {
  return create_message_row(account, calls.get(row, col_from), type, current);
}

void mailbox::end_call() {
  call_set_stat_state(row, str());
  hangup_call(row, sip_request_terminated, c_request_terminated);
  send_set_dialog_state(key, str(), false, false, str(), false,
                        sip_request_terminated, c_temporarily_unavailable,
                        str());
  // With row at 0 the destructor writes nothing back and later events return at once.
  row = 0;
}

// Leaves the old state, then either plays the prompts of the new one or, when it has none, starts
// its recording. The state must be set before prompts() is called, since that builds the list for
// the current state.
void mailbox::enter_state(const str& next) {
  if (!row) return;
  int longest = max_message_seconds(domain);
  if (playback_state(state) || next == st_record)
    set_inactivity_timer(longest < 1 ? unlimited_message_seconds : longest);
  if (next == st_menu) delete_owner_recordings();
  call_set_stat_state(row, str(waiting_state(next) ? "dw" : "dt"));
  // False keeps the message however short it is, because the caller left by key, timer or end of
  // media and not by hanging up. The row gets its final type and duration here, before the next
  // state works with it.
  if (state == st_record && next != st_record) stop_recording(false);
  str old = state;
  state = next;
  if (playback_state(next)) speed = "1";
  // Playback speed belongs to the listening states, so it is reset whenever one is left, even for
  // another of them.
  if (playback_state(old)) send_set_playback_speed(key, 1);
  pending = prompts();
  if (pending.empty()) {
    if (next == st_record) {
      // The row stays of type "com" while recording runs; stop_recording turns it into "vmail".
      str file = new_message(str("com"));
      answer();
      send_set_recording(key, recording_id, file, true);
      if (longest > 0) set_call_timeout(key, longest, timer_stop);
    } else if (next == st_rec2) {
      answer();
      str file = new_message(str("msg"));
      send_set_recording(key, recording_id, file, false);
    } else if (next == st_name_rec) {
      answer();
      send_set_recording(key, recording_id, name_recording_file(account),
                         false);
    } else if (next == st_greet_rec) {
      answer();
      std::set<str> numbers = split_to_set(
          get_extension_setting(account, col_personal_greetings), ' ');
      // The set keeps the numbers of other greetings and adds 1 just once, however often it is
      // recorded.
      numbers.insert(str("1"));
      set_extension_setting(account, col_personal_greetings, join_set(numbers));
      send_set_recording(key, recording_id,
                         personal_greeting_file(account, str("1")), false);
    } else if (next == st_move_rec2) {
      // The comment belongs to the first list entry: "12:0" gives message 12. With no entry
      // nothing is recorded.
      int m = message_list.field(0, ' ').field(0, ':').to_int();
      if (m) {
        str file = comment_file(m);
        messages.set(m, col_comment, file, true, true);
        answer();
        send_set_recording(key, recording_id, file, true);
        if (longest > 0) set_call_timeout(key, longest, timer_comment);
      }
    }
    return;
  }
  // An empty file name ends the running recording before prompts are played. st_record is left out
  // because stop_recording has already done this above.
  if (recording_state(old) && old != st_record)
    send_set_recording(key, recording_id, str(), false);
  play_prompts();
}

bool mailbox::play_prompts() {
  if (!row || pending.empty()) return false;
  // Takes the first file off the list and leaves the rest for on_media_end: "a.wav b.wav" sends
  // a.wav now and b.wav when that one has ended.
  if (playback_state(state) && !speed.empty()) {
    int space = pending.find(str(" "));
    str first = space < 0 ? pending : pending.left(space);
    pending = space < 0 ? str() : pending.substr(space + 1);
    send_set_playfile(key, first, false, speed);
    return true;
  }
  send_set_dialog_state(key, pending, false, true, str(), true, sip_ok, c_ok,
                        str());
  pending = str();
  return true;
}

// Prompts still waiting are played first, so the state moves on only when the list is used up.
void mailbox::on_media_end() {
  if (!row || play_prompts()) return;
  const str& s = state;
  if (s == st_announcement || s == st_announcement2 || s == st_announcement3) {
    enter_state(st_record);
  } else if (s == st_anorec || s == st_full) {
    // The caller could leave no message: the mailbox mails the missed call
    // (the attendant leaves that to it).
    send_missed_call_email(account, row);
    end_call();
  } else if (s == st_thanks || s == st_thanks2) {
    end_call();
  } else if (s == st_record) {
    // Entering st_thanks stops the recording and fills in type and duration, so the owner is
    // notified after it, about the row remembered here.
    int m = current;
    enter_state(st_thanks);
    mailbox_notify_message(m);
  } else {
    media_end_owner();
  }
}

void mailbox::on_timeout(const str& name) {
  if (!row) return;
  if (name == timer_stop && state == st_record) {
    // enter_state does not touch the inactivity timer on this path, so these 30 seconds stay in
    // force. If the caller does nothing more, the timeout runs hangup_handling, which still
    // delivers the message.
    set_call_timeout(key, after_recording_seconds, c_inactive);
    enter_state(st_after_recording);
  } else if (name == timer_comment && state == st_move_rec2) {
    enter_state(audio_file_known(str("mb_to_move2"), call_language(row))
                    ? st_move_mb2
                    : st_move_confirm);
  } else if (pin_timer(name)) {
    // the parked PIN was tested
  } else if (name == c_inactive) {
    // Must come before the call is hung up and row is cleared, since it works on the state and the
    // call row.
    hangup_handling();
    hangup_call(row, sip_request_terminated, c_request_terminated);
    row = 0;
  }
}
