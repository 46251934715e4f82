// libFuzzer target: ua-profile SUBSCRIBEs with random Event values and user
// parts into handle_pnp. The input is split at the first NUL: the Event
// value, then the Request-URI user part. Properties: exactly one response
// per request, at most one NOTIFY, and the NOTIFY only after a 200.
#include <unistd.h>

#include <cstdlib>

#include "config/settings.h"
#include "foundation/run_locks.h"
#include "fuzz_check.h"
#include "provisioning/plug_and_play.h"
#include "provisioning/pnp_subscribe.h"
#include "sip/sip_packet.h"
#include "transport/dispatch_hooks.h"

namespace {

int responses = 0, notifies = 0, oks = 0;

void capture(sip_packet& message) {
  if (message.request) {
    ++notifies;
    fuzz_check(oks == 1, "a NOTIFY follows a 200");
  } else {
    ++responses;
    if (message.code == 200) ++oks;
  }
}

bool setup() {
  char tmpl[] = "/tmp/deravud_pnp_sub_fuzz_XXXXXX";
  if (!mkdtemp(tmpl) || chdir(tmpl) != 0) return false;
  settings_assign_defaults();
  load_pnp_entries(
      str("<plug-and-play><file name=\"a\"><pnp-vendor>gen</pnp-vendor>"
          "<pnp-model>^m</pnp-model><pnp-url>{http-url}/{mac}{vendor}"
          "{model}{nothing}</pnp-url><pnp-content-type>application/url"
          "</pnp-content-type></file></plug-and-play>"));
  dispatch_hooks.send_packet = capture;
  srv_run_mutex.lock();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = setup();
  fuzz_check(ready, "set-up");
  str input(data, int(size));
  int nul = -1;
  for (int i = 0; i < input.length() && nul < 0; ++i)
    if (input[i] == 0) nul = i;
  str event = nul < 0 ? input : input.left(nul);
  str user = nul < 0 ? str() : input.substr(nul + 1);
  str text =
      str("SUBSCRIBE sip:x@127.0.0.1 SIP/2.0\r\n"
          "Via: SIP/2.0/UDP 127.0.0.1:5062;branch=z9hG4bK1\r\n"
          "From: <sip:a@127.0.0.1>;tag=1\r\nTo: <sip:a@127.0.0.1>\r\n"
          "Call-ID: c1\r\nCSeq: 1 SUBSCRIBE\r\n"
          "Contact: <sip:p@127.0.0.1:5062>\r\nContent-Length: 0\r\n\r\n");
  sip_packet request;
  request.parse(text);
  request.request_uri.set_user(user);
  request.source.address = str("\x7f\x00\x00\x01", 4);
  request.source.port = 5062;
  request.transport = 1;
  responses = notifies = oks = 0;
  handle_pnp(request, event, request.source);
  fuzz_check(responses == 1, "one response");
  fuzz_check(notifies <= 1, "at most one NOTIFY");
  return 0;
}
