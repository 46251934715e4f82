// Builders of the dialog timer messages, both halves.
#include "bus/dialog_timer_messages.h"
#include "bus/message_writer.h"
#include "bus/queues.h"

void send_set_dialog_timeout(const str& call_id, const str& expires,
                             const str& timer_name, const str& timer_text) {
  soap_writer w("SetDialogTimeout");
  w.text("CallID", call_id).text("Arg1", timer_name).text("Arg2", timer_text);
  // Written as the number the core reads from it, so no markup can pass.
  if (!expires.empty()) w.raw("Expires", str(expires.to_int(), 1));
  send_to_srv(w.finish());
}

void send_clear_dialog_timeout(const str& call_id) {
  soap_writer w("ClearDialogTimeout");
  w.text("CallID", call_id);
  send_to_srv(w.finish());
}

void soap_dialog_timeout_report(const str& call_id, const str& timer_name,
                                const str& timer_text) {
  soap_writer w("DialogTimoutReport");
  w.text("Call-ID", call_id).text("Arg1", timer_name).text("Arg2", timer_text);
  send_to_ctrl(w.finish());
}
