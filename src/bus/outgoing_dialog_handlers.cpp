// The core's handlers of the outgoing dialog commands.
#include "bus/leg_port.h"
#include "bus/message_reader.h"
#include "bus/outgoing_dialog_messages.h"
#include "media/callport/call_port.h"

void soap_set_codecs(const str& content) {
  soap_reader r(content);
  int p = leg_port(r.text("CallID"));
  if (p < 0) return;
  codec_preference_parse(call_ports[p], r.text("Codec"),
                         r.flag_nocase("CodecLock"));
}
