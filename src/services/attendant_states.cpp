// The attendant's states: entering one, the prompt list each plays, the
// dialog state sent for it and the step taken when its prompt list ends.
#include "bus/call_state_messages.h"
#include "bus/recording_messages.h"
#include "callcontrol/call_ending.h"
#include "callcontrol/call_statistics.h"
#include "callcontrol/phrases.h"
#include "callcontrol/prompt_list.h"
#include "callcontrol/routing.h"
#include "callcontrol/trunk_numbers.h"
#include "config/account_lookups.h"
#include "config/config_files.h"
#include "config/name_lookups.h"
#include "config/recording_files.h"
#include "config/schema.h"
#include "features/service_flags.h"
#include "foundation/constants.h"
#include "foundation/host_network.h"
#include "foundation/log.h"
#include "foundation/version.h"
#include "services/attendant.h"
#include "services/attendant_state_names.h"
#include "services/system_actions.h"
#include "sip/status_codes.h"

namespace {

constexpr int welcome_files = 5;
constexpr int menu_keys = 10;
constexpr int address_bytes = 4;

const str recname("recname");
const str reason_ok("Ok");
const str reason_ringing("Ringing");

void illegal_state(const str& state) {
  if (log_enabled(log_app, 0))
    log_write(log_app, 0, str::format("Attendant: Illegal state %s", &state),
              str::null);
}

// A file name taken from configuration: refused (logged) when it would
// leave the working directory.
bool playable(const str& file) {
  if (config_path_is_safe(file)) return true;
  if (log_enabled(log_app, 1))
    log_write(log_app, 1,
              str::format("Attendant: Refusing prompt file %s", &file),
              str::null);
  return false;
}

bool name_recorded(int account) {
  return is_extension_account(account) &&
         get_extension_setting(account, col_name_use).equals_nocase("true");
}

// The two welcome tables are parallel: entry i of one belongs to entry i of the other. They hold
// addresses rather than copies, so they do not depend on the column names having been constructed
// first.
const str* const welcome_columns[welcome_files] = {&col_wf1, &col_wf2, &col_wf3,
                                                   &col_wf4, &col_wf5};
const str* const condition_columns[welcome_files] = {
    &col_wc1, &col_wc2, &col_wc3, &col_wc4, &col_wc5};
// Indexed by menu key 0 to 9, in step with the prompt table below: what to dial and what to say
// for the same key.
const str* const input_columns[menu_keys] = {
    &col_input_0, &col_input_1, &col_input_2, &col_input_3, &col_input_4,
    &col_input_5, &col_input_6, &col_input_7, &col_input_8, &col_input_9};
const str* const prompt_columns[menu_keys] = {
    &col_prompt_0, &col_prompt_1, &col_prompt_2, &col_prompt_3, &col_prompt_4,
    &col_prompt_5, &col_prompt_6, &col_prompt_7, &col_prompt_8, &col_prompt_9};

}  // namespace

// Entering a state updates the statistics, stores the name and sends the state's prompts. Entering
// the current state again is allowed and is how prompts are repeated: the list is sent once more,
// but the press timer and a running recording are left alone.
void attendant::set_state(const str& name) {
  if (row) {
    str stat = name == aa_state_connected         ? stat_talking
               : attendant_state_is_ringing(name) ? stat_ringing
                                                  : stat_waiting;
    call_set_stat_state(row, stat);
  }
  bool changed = state != name;
  // This needs the old state and so must run before the assignment below. The empty file name ends
  // the recording of the caller's name; record_file itself is kept, because the announcement to
  // the called party plays it.
  if (changed && state == aa_state_ask2)
    send_set_recording(call_id, recname, str::null, false);
  state = name;
  if (changed) set_press_timer(0, str::null);
  if (name == aa_state_ask2) {
    // Entering ask2 again would start the recording anew over the name already spoken.
    if (!changed) return;
    // A name already set is reused. Otherwise the counter makes it unique: with the counter at 7
    // the file is recordings/anonymous7.wav and the next caller gets 8.
    if (record_file.empty()) {
      record_file =
          str::format("recordings/anonymous%d.wav", anonymous_record_counter);
      ++anonymous_record_counter;
    }
    // The dialog is set to play nothing before the recording is requested, so that no prompt is
    // still playing into it.
    send_set_dialog_state(call_id, str::null, false, false, str::null, true,
                          sip_ok, reason_ok, str::null);
    send_set_recording(call_id, recname, record_file, false);
    return;
  }
  // A connected call has its audio from the other party, so no prompt list may be sent over it.
  if (name == aa_state_connected) return;
  send_prompts(prompt_files());
}

// Only ringing and noise loop their file. They and the busy state are also sent with a provisional
// code, while the remaining states use sip_ok. The method reads the current state, so the state
// must be set before it is called.
void attendant::send_prompts(const str& list) {
  bool loop = state == aa_state_ringing || state == aa_state_noise;
  int code = state == aa_state_noise ? sip_trying
             : state == aa_state_ringing || state == aa_state_busy
                 ? sip_session_progress
                 : sip_ok;
  send_set_dialog_state(call_id, list, loop, !loop, str::null, true, code,
                        call_is_active() ? reason_ok : reason_ringing,
                        calls.get(row, col_picture));
}

void attendant::stop_prompt() {
  send_set_dialog_state(call_id, str::null, false, false, str::null, true,
                        sip_ok, reason_ok, str::null);
}

// The first of the five entries wins that has a file, a condition naming a service flag that is
// on, and a playable path. After them come the general welcome file and last the built-in one, so
// there is always something to play.
str attendant::welcome_file() const {
  for (int i = 0; i < welcome_files; ++i) {
    str file = attendant_column(*welcome_columns[i]);
    str condition = attendant_column(*condition_columns[i]);
    if (file.empty() || condition.empty()) continue;
    int flag = find_account(domain, condition, false);
    if (!flag || service_flag_state(flag) != str::t) continue;
    // A refused path only drops this entry; the search goes on with the next one.
    if (playable(file)) return file;
  }
  str file = attendant_column(col_wavfile);
  if (!file.empty() && playable(file)) return file;
  return str("$a/aa_welcome_auto.wav");
}

// Gives the prompts for one menu key, or null when the key is not to be announced: no input
// configured, no prompt, or a path that is refused.
str attendant::menu_item(int key) const {
  str input = attendant_column(*input_columns[key]);
  // A closing '#' belongs to the dialling and is not spoken: "5#" is announced as "5", and "#"
  // alone leaves nothing and drops the item.
  if (input.length() > 0 && input[input.length() - 1] == '#')
    input = input.left(input.length() - 1);
  if (input.empty()) return str::null;
  str prompt = attendant_column(*prompt_columns[key]);
  str item;
  if (prompt == "lang") {
    str second = attendant_column(col_second_lang);
    if (input.length() != 1 || second.empty()) return str::null;
    // The offer is always the language the caller is not hearing. With first "en" and second "de",
    // a call in "de" is offered "en", and a call in any other language, or with none set, is
    // offered "de".
    str language = calls.get(row, col_lang) == second
                       ? attendant_column(col_first_lang)
                       : second;
    // The language comes from configuration and becomes part of the path, hence the check of both
    // files before they are used.
    str offer = str::format("audio_%s/bi_for_language.wav", &language);
    str press = say_press_key_lang(input, language);
    if (!playable(offer) || !playable(press)) return str::null;
    add_prompt(item, bi_space2);
    add_prompt(item, offer);
    add_prompt(item, press);
    return item;
  }
  if (prompt.empty()) return str::null;
  // The column holds a bare name: "sales" plays "$a/sales.wav".
  str file = str::format("$a/%s.wav", &prompt);
  if (!playable(file)) return str::null;
  add_prompt(item, bi_space2);
  add_prompt(item, file);
  add_prompt(item, spell_digits(input));
  return item;
}

// The order is extension number, keys 0 to 9, dial by name, operator. The switches are compared
// with "not false", so a column left empty counts as switched on.
str attendant::main_menu() {
  str list;
  if (attendant_column(col_se) != str::f)
    add_prompt(list, attendant_column(col_completion) == "pound"
                         ? str("$a/aa_enter_extension_number_pound.wav")
                         : str("$a/aa_enter_extension_number.wav"));
  for (int key = 0; key < menu_keys; ++key) add_prompt(list, menu_item(key));
  str trigger = attendant_column(col_name_trigger);
  if (attendant_column(col_sd) != str::f && !trigger.empty()) {
    add_prompt(list, bi_space);
    add_prompt(list, "$a/aa_dial_name_prompt.wav");
    add_prompt(list, spell_digits(trigger));
  }
  // Assistance is announced only if there is a numeric timeout and at least one operator, since
  // without them waiting would lead nowhere.
  if (attendant_column(col_sl) != str::f &&
      attendant_column(col_timeout).is_number() &&
      !attendant_column(col_operator).word(0, " ").empty()) {
    add_prompt(list, bi_space);
    add_prompt(list, "$a/aa_general_assistance.wav");
  }
  add_prompt(list, bi_space2);
  return list;
}

// The recorded name is used when the extension has one switched on; otherwise the alias is spelled
// digit by digit.
str attendant::account_name(int account_row) const {
  if (name_recorded(account_row)) return name_recording_file(account_row);
  return spell_digits(user_alias_name(account_row));
}

// Options are numbered as they are added, so leaving one out moves up those behind it. Without
// calling cards but with a mailbox, the mailbox is 2 and the last entry 3; with neither, the last
// entry is 2. Whatever reads the keys has to count in the same way.
str attendant::cell_phone_menu() const {
  str list;
  int option = 1;
  add_prompt(list, "$a/aa_outbound.wav");
  add_prompt(list, press_digit_prompt(option++));
  if (users.find2(col_domain, str(domain, 1), col_type, t_callingcards)) {
    add_prompt(list, "$a/aa_recv_cb.wav");
    add_prompt(list, press_digit_prompt(option++));
  }
  if (account_mailbox_enabled(target)) {
    add_prompt(list, "$a/aa_goto_mailbox.wav");
    add_prompt(list, press_digit_prompt(option++));
  }
  // One slot with two meanings: an account with a credit value is offered its balance, any other
  // the attendant.
  add_prompt(list, users.get(target, col_credit).empty()
                       ? str("$a/aa_goto_attendant.wav")
                       : str("$a/aa_check_credit.wav"));
  add_prompt(list, press_digit_prompt(option++));
  add_prompt(list, bi_space5);
  return list;
}

str attendant::own_address_prompt() const {
  str list("$a/aa_your_ip_is.wav");
  // No route gives no address: every byte reads as 0.
  str address = local_ip_for(c_public_ip_adr);
  // The address is taken as raw bytes, one spoken number each, with the dot before every byte but
  // the first.
  for (int i = 0; i < address_bytes; ++i) {
    if (i) add_prompt(list, "$a/bi_dot.wav");
    add_prompt(list, say_number(address[i]));
  }
  add_prompt(list, bi_space5);
  return list;
}

// Builds the list for the current state without changing that state. The waiting, recording,
// connected and special states deliberately give an empty list; a word outside the chain gives one
// too, but is logged.
str attendant::prompt_files() {
  str list;
  const str& s = state;
  if (s == aa_state_welcome) {
    add_prompt(list, welcome_file());
    add_prompt(list, bi_space2);
  } else if (s == aa_state_ask_extension) {
    list = main_menu();
  } else if (s == aa_state_wait_digits || s == aa_state_ask2 ||
             s == aa_state_connected || s == aa_state_special) {
  } else if (s == aa_state_say_name) {
    add_prompt(list, "$a/aa_say_extension.wav");
    // With a target found the caller hears the recorded name if there is one, else the digits as
    // entered. Without a target only the introduction is played.
    if (target)
      add_prompt(list, name_recorded(target) ? name_recording_file(target)
                                             : spell_digits(digits));
  } else if (s == aa_state_ringing) {
    list = c_file_ringback;
  } else if (s == aa_state_redirecting) {
    list = c_file_redirecting;
  } else if (s == aa_state_noise) {
    list = c_file_noise;
  } else if (s == aa_state_busy) {
    add_prompt(list, "$a/aa_busy_callback.wav");
    add_prompt(list, bi_space5);
  } else if (s == aa_state_blocked) {
    add_prompt(list, "$a/aa_no_anonymous.wav");
    add_prompt(list, "$a/aa_try_valid.wav");
    add_prompt(list, bi_space5);
  } else if (s == aa_state_no_answer) {
    add_prompt(list, "$a/aa_no_answer.wav");
    add_prompt(list, bi_space5);
  } else if (s == aa_state_ask_cb || s == aa_state_ask_cb2) {
    // The two callback states differ only in this first prompt, busy or no answer. The offer to
    // leave a message is added when the target's mailbox is enabled.
    add_prompt(list, s == aa_state_ask_cb ? str("$a/aa_busy_callback.wav")
                                          : str("$a/aa_no_answer.wav"));
    add_prompt(list, bi_space);
    add_prompt(list, "$a/aa_receive_callback.wav");
    if (account_mailbox_enabled(target))
      add_prompt(list, "$a/aa_leave_message.wav");
    add_prompt(list, bi_space5);
  } else if (s == aa_state_callback_active) {
    list = str("$a/bi_active.wav");
  } else if (s == aa_state_not_existing || s == aa_state_name_not_existing) {
    add_prompt(list, "$a/aa_not_existing.wav");
    add_prompt(list, bi_space2);
  } else if (s == aa_state_search_name) {
    add_prompt(list, "$a/aa_enter_first_name.wav");
    add_prompt(list, bi_space5);
  } else if (s == aa_state_select_name) {
    // The choices member lists account rows separated by blanks, and the position is the key to
    // press: "12 40" announces account 12 with key 1 and account 40 with key 2. The first word
    // that is missing, not a number or 0 ends the list.
    for (int k = 1;; ++k) {
      str choice = choices.word(k - 1, " ");
      if (!choice.is_number() || choice.to_int() == 0) break;
      if (k > 1) add_prompt(list, bi_space);
      add_prompt(list, "$a/aa_for.wav");
      add_prompt(list, account_name(choice.to_int()));
      add_prompt(list, press_digit_prompt(k));
    }
    add_prompt(list, bi_space5);
  } else if (s == aa_state_ask1) {
    add_prompt(list, "$a/aa_say_name.wav");
    // The beep has to stay last, because the end of this list moves on to ask2, where recording
    // starts.
    add_prompt(list, mb_beep);
  } else if (s == aa_state_ask3 || s == aa_state_ask4) {
    // This is what the caller hears while the called party is rung and then listens to the
    // announcement on its own leg.
    add_prompt(list, "$a/pb_hold.wav");
    add_prompt(list, bi_space5);
  } else if (s == aa_state_cell_calling) {
    list = cell_phone_menu();
  } else if (s == aa_state_read_balance) {
    add_prompt(list, ex_your_credit);
    add_prompt(list, say_decimal(users.get(target, col_credit)));
  } else if (s == aa_state_say_ip) {
    list = own_address_prompt();
  } else if (s == aa_state_say_ver) {
    list = spell_digits(str(version_number()));
  } else if (s == aa_state_restore) {
    list = c_file_dingdong;
  } else {
    illegal_state(s);
  }
  return list;
}

// Picks the step that follows the prompts of the current state. The name s refers to the state
// member itself, which the branches change through set_state; the chain of else branches makes
// sure that only one step is taken for each event.
void attendant::on_media_end() {
  const str& s = state;
  if (s == aa_state_welcome) {
    // The timer starts once, when the welcome is over. Repeats of the menu take the next branch,
    // so they do not start it again.
    start_operator_timer();
    digits = str::null;
    set_state(aa_state_ask_extension);
  } else if (s == aa_state_ask_extension || s == aa_state_ringing ||
             s == aa_state_noise || s == aa_state_search_name ||
             s == aa_state_select_name || s == aa_state_ask3 ||
             s == aa_state_ask4 || s == aa_state_ask_cb ||
             s == aa_state_ask_cb2) {
    // Entering the same state again replays its prompts without resetting the press timer. This is
    // how menus, ringing and hold prompts go on until something else changes the state.
    set_state(str(state));
  } else if (s == aa_state_callback_active) {
    hangup_call(row, sip_request_terminated, str("Request Terminated"));
    row = 0;
  } else if (s == aa_state_redirecting) {
    if (log_enabled(log_app, 5))
      log_write(log_app, 5,
                str::format("Attendant: Redirecting to %s", &forward_to),
                str::null);
    disable_fax_detection();
    // As in check_redirect, the row is given up before the call is routed on.
    int call_row = row;
    row = 0;
    route_call(target, call_row, make_sip_uri(forward_to, domain).to_string(),
               str::null);
  } else if (s == aa_state_busy || s == aa_state_no_answer ||
             s == aa_state_not_existing || s == aa_state_blocked) {
    digits = str::null;
    // Without an attendant configuration there is no menu to go back to, so the call ends as busy.
    // With one, the caller gets the menu again with the old digits cleared.
    if (config) {
      set_state(aa_state_ask_extension);
    } else {
      hangup_call(row, sip_busy_here, str("Busy Here"));
      row = 0;
    }
  } else if (s == aa_state_name_not_existing) {
    set_state(aa_state_search_name);
  } else if (s == aa_state_say_name) {
    // The copy keeps the argument unchanged even if the digits member is rewritten during the
    // transfer.
    transfer_digits(str(digits));
  } else if (s == aa_state_ask1) {
    set_state(aa_state_ask2);
  } else if (s == aa_state_say_ip || s == aa_state_say_ver) {
    digits = str::null;
    set_state(aa_state_ask_extension);
  } else if (s == aa_state_restore) {
    // The call is ended first, since the restart that follows would otherwise cut it off without a
    // hang-up.
    hangup_call(row, sip_request_terminated, str("Request Terminated"));
    row = 0;
    reboot_system();
  } else if (s == aa_state_read_balance) {
    // After the balance the caller is back in the cell-phone menu and can choose again.
    set_state(aa_state_cell_calling);
  } else {
    // The waiting, recording, connected and special states have no step of their own and end up
    // here: the event is logged and the state stays as it is.
    illegal_state(s);
  }
}
