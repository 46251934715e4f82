// Intercepting a call: barge in, teach the target or listen to both sides.
#include "bus/call_state_messages.h"
#include "bus/media_path_messages.h"
#include "bus/playback_messages.h"
#include "callcontrol/calls.h"
#include "config/schema.h"
#include "features/pickup.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "sip/status_codes.h"

namespace {

const str dingdong("$m/dingdong.wav");

void answer(const str& key, const str& prompt, bool dtmf) {
  send_set_dialog_state(key, prompt, false, false, str::null, dtmf, sip_ok,
                        c_ok, str::null);
}

}  // namespace

bool intercept_call(int target_row, int own_row, const str& mode) {
  str target = calls.get(target_row, col_id);
  row_set others = target.empty() ? row_set()
                                  : calls.select(col_reference, target,
                                                 table::all, 0, false);
  if (others.empty()) {
    int partner = call_find(calls.get(target_row, col_reference));
    if (partner) others.insert(partner);
  }
  if (others.size() != 1) {
    if (log_enabled(log_app, 5))
      log_write(log_app, 5,
                str::format("Cannot intercept call because there are %d "
                            "other call legs",
                            int(others.size())),
                str::null);
    return false;
  }
  str own = calls.get(own_row, col_id);
  str other = calls.get(*others.begin(), col_id);
  calls.set(own_row, col_tap, mode, false, false);
  if (mode == c_barge) {
    answer(own, dingdong, false);
    send_set_playfile(target, dingdong, false, str::null);
    send_set_playfile(other, dingdong, false, str::null);
    send_change_rtp_dest(own, target);
    send_change_rtp_dest(own, other);
    send_change_rtp_dest(target, own);
    send_change_rtp_dest(other, own);
  } else if (mode == c_teach) {
    answer(own, str::null, false);
    send_change_rtp_dest(own, target);
    send_change_rtp_dest(target, own);
    send_change_rtp_dest(other, own);
  } else {
    answer(own, str::null, true);
    send_set_listener(target, own, str::null);
    calls.set(own_row, col_listener, target, false, false);
  }
  return true;
}
