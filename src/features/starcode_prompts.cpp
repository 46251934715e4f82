// The prompt list of each state of a star-code call.
#include <map>
#include <string>

#include "callcontrol/phrases.h"
#include "config/schema.h"
#include "features/feature_calls.h"

namespace {

const char* const forwarding_tail =
    "$a/code_cf1.wav space10 $a/mb_to_delete.wav $a/bi_press_star.wav";

// States whose list is fixed.
const std::map<std::string, std::string>& fixed_prompts() {
  static const std::map<std::string, std::string> prompts = {
      {"trace", "$a/code_trace.wav"},
      {"bcide", "$a/code_bcide.wav"},
      {"bcidd", "$a/code_bcidd.wav"},
      {"cfad", "$a/code_cfad.wav"},
      {"cfbd", "$a/code_cfbd.wav"},
      {"cfnd", "$a/code_cfnd.wav"},
      {"dnde", "$a/code_dnde.wav"},
      {"dndd", "$a/code_dndd.wav"},
      {"agent_login", "$a/code_agent_login.wav"},
      {"agent_logout", "$a/code_agent_logout.wav"},
      {"clrvm", "$a/code_clrvm.wav"},
      {"banoe", "$a/code_banoe.wav"},
      {"banod", "$a/code_banod.wav"},
      {"vme", "$a/code_vme.wav"},
      {"vmd", "$a/code_vmd.wav"},
      {"cfr1", "$a/ex_enter_extension_number.wav space50"},
      {"ie", "$a/aa_enter_extension_number.wav space50"},
      {"pe", "$a/aa_enter_extension_number.wav space50"},
      {"re", "$a/aa_enter_extension_number.wav space50"},
      {"cfr2", "$a/ex_enter_access_code.wav space50"},
      {"cfr3", "$a/bi_active.wav"},
      {"cfr4", "$a/bi_inactive.wav"},
      {"cfr5", "$a/code_unavailable.wav"},
      {"cfr6", "$a/ex_wrong_pin_try_again.wav space20"},
      {"cfae", std::string("$a/code_cfae.wav ") + forwarding_tail},
      {"cfbe",
       std::string("$a/code_cfbe.wav $a/code_cfae.wav ") + forwarding_tail},
      {"cfne",
       std::string("$a/code_cfne.wav $a/code_cfae.wav ") + forwarding_tail},
      {"cfaa", std::string("$a/aa_welcome_auto.wav $a/code_cfae.wav ") +
                   forwarding_tail},
      {"cfae1", "$m/noise.wav"},
      {"cfbe1", "$m/noise.wav"},
      {"cfne1", "$m/noise.wav"},
      {"cfaa1", "$m/noise.wav"},
      {"park_failed", "$a/code_park_failed.wav"},
      {"retrieve_failed", "$a/code_pickup_failed.wav"},
      {"not_exist", "$a/aa_not_existing.wav"},
      {"not_allowed", "$a/ex_permission.wav"},
      {"prerec",
       "$a/code_record_start.wav $a/mb_to_delete.wav $a/bi_press_star.wav "
       "$m/mb_beep.wav"},
      {"record", ""},
      {"tap", ""},
      {"deleted", "$a/mb_message_deleted.wav"},
      {"trans", "$a/code_transfered.wav"},
      {"wkw",
       "$a/wk_welcome.wav $a/wk_enter_time.wav $a/wk_enter_cancel.wav "
       "$a/bi_press_star.wav space50"},
      {"wko", "$a/wk_off.wav"},
      {"pin", "$a/ex_enter_access_code.wav space20"},
      {"wrongpin", "$a/mb_wrong_pin.wav space10"},
  };
  return prompts;
}

str join(const char* first, const str& rest) {
  str head(first);
  return rest.empty() ? head : head + " " + rest;
}

}  // namespace

str starcode_call::prompt_list() const {
  std::string name(state.data(), state.length());
  const auto& prompts = fixed_prompts();
  auto it = prompts.find(name);
  if (it != prompts.end()) return str(it->second.c_str());
  if (name == "cfae2") return join("$a/code_cf2.wav", spell_digits(ivr_var1));
  if (name == "cfbe2") return join("$a/code_cf3.wav", spell_digits(ivr_var1));
  if (name == "cfne2") return join("$a/code_cf4.wav", spell_digits(ivr_var1));
  if (name == "park") return join("$a/code_park.wav", spell_digits(ivr_var1));
  if (name == "black" || name == "white") {
    str number = say_phone_number(ivr_var1);
    str file(name == "black" ? "$a/code_blacklist.wav"
                             : "$a/code_whitelist.wav");
    return number.empty() ? file : number + " " + file;
  }
  if (name == "wkc")
    return join("$a/wk_on.wav",
                say_time(ivr_var1, row ? calls.get(row, col_lang) : str()));
  if (name == "credit")
    return join("$a/ex_your_credit.wav",
                say_decimal(account ? users.get(account, col_credit) : str()));
  return str("$a/code_unavailable.wav");
}
