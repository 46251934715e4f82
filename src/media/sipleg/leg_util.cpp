/*
 * Answers requests without going through the leg's stored requests, and frees ports by a job on
 * sip_thread_queue. The job carries the port's key and index rather than a pointer.
 * receive_request clears a waiting job before it asks for the call's state.
 */
#include "media/sipleg/leg_util.h"

#include "foundation/clock.h"
#include "foundation/timeout.h"
#include "media/callport/call_port.h"
#include "transport/dispatch.h"
#include "transport/send_packet.h"

namespace {

void release_job_run(const str& key, int index) {
  if (index < 0 || index >= call_port_count) return;
  call_port& port = call_ports[index];
  // The port may have been freed and taken by another call before the job runs; the key tells them
  // apart.
  if (port.is_free() || port.key != key) return;
  call_port_free(index);
}

}  // namespace

void leg_answer_directly(const sip_packet& request, int code,
                         const char* reason, const str& header_name,
                         const str& header_value) {
  sip_packet answer = make_answer(request, code, str(reason));
  answer.local_socket = request.local_socket;
  if (!header_name.empty()) answer.append_header(header_name, header_value);
  send_packet(answer);
}

void leg_release_after_replay(call_port& port) {
  if (port.is_free() || !port.answers.bye_answered) return;
  leg_release_later(port, 0);
}

void leg_release_later(call_port& port, int delay_ms) {
  port.release_job.set(sip_thread_queue, rtimestamp::from_ms(delay_ms),
                       callback(release_job_run, port.key, port.index));
}
