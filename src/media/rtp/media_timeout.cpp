// Media time-outs and the maximum call duration: two jobs per port on
// sip_thread_queue that end the leg.
#include "bus/dialog_event_messages.h"
#include "bus/system_messages.h"
#include "foundation/log.h"
#include "foundation/run_locks.h"
#include "foundation/timeout.h"
#include "media/callport/call_port.h"

namespace {

void media_job(int index) { call_port::rtp_hangup(index); }
void duration_job(int index) { call_port::abs_hangup(index); }

// disconnect, DialogHangup with an empty method, free.
void end_leg(call_port& port, int index) {
  str key = port.key;
  port.disconnect();
  soap_dialog_hangup(key, str::null);
  call_port_free(index);
}

}  // namespace

void call_port::set_rtp_timeout(int seconds) {
  if (tones.detected()) return;
  media_timeout = seconds;
  media_timer.set(sip_thread_queue, rtimestamp::from_s(seconds),
                  callback(media_job, index));
}

void call_port::set_duration_timer(int seconds, const str& text) {
  duration_text = text;
  duration_timer.set(sip_thread_queue, rtimestamp::from_s(seconds),
                     callback(duration_job, index));
}

void call_port::rtp_hangup(int port_index) {
  if (port_index < 0 || port_index >= call_port_count) {
    if (log_enabled(log_media, 2))
      log_write(log_media, 2,
                str::format("RTP Timeout: Call %d not found", port_index),
                str::null);
    return;
  }
  call_port& port = call_ports[port_index];
  if (port.is_free()) return;
  rtimestamp deadline = port.last_rtp_time;
  deadline += rtimestamp::from_s(port.media_timeout);
  rtimestamp now = rtimestamp::now();
  if (deadline > now) {
    port.media_timer.set(sip_thread_queue, deadline - now,
                         callback(media_job, port_index));
    return;
  }
  str local = port.local_party.get_uri().to_string();
  str remote = port.remote_party.get_uri().to_string();
  if (port.tones.detected()) {
    port.bye_reason = str("Preemption;cause=3;text=\"Busy Tone\"");
    if (log_enabled(log_media, 8)) {
      str lu = port.local_party.get_uri().user();
      str ru = port.remote_party.get_uri().user();
      log_write(log_media, 8,
                str::format("Tone: Hangup tone detected on call from %s to %s",
                            &lu, &ru),
                str::null);
    }
  } else if (port.sip_active && port.packets_sent > 0) {
    port.bye_reason = str("Preemption;cause=3;text=\"No Media\"");
    str subject = str::format("RTP Timeout on %s", &port.key);
    if (log_enabled(log_media, 5)) log_write(log_media, 5, subject, str::null);
    soap_admin_email(
        str("email_rtp_timeout"), subject,
        str::format("The call between %s and %s has been disconnected because "
                    "of media timeout (%d seconds), %d/%d packets have been "
                    "received/sent",
                    &local, &remote, port.media_timeout, port.packets_received,
                    port.packets_sent));
  } else if (port.sip_active) {
    port.bye_reason = str("Preemption;cause=3;text=\"Media Timeout\"");
    str subject = str::format("Unconnected call %s", &port.key);
    if (log_enabled(log_media, 5)) log_write(log_media, 5, subject, str::null);
    str source = ip_port_to_text(port.remote_source);
    soap_admin_email(
        str("email_call_timeout"), subject,
        str::format("The call between %s and %s has been disconnected because "
                    "no media session was establised (source=%s)",
                    &local, &remote, &source));
  }
  end_leg(port, port_index);
}

void call_port::abs_hangup(int port_index) {
  if (port_index < 0 || port_index >= call_port_count) {
    if (log_enabled(log_media, 2))
      log_write(
          log_media, 2,
          str::format("Maximum call duration: Call %d not found", port_index),
          str::null);
    return;
  }
  call_port& port = call_ports[port_index];
  if (port.is_free()) return;
  if (log_enabled(log_media, 5))
    log_write(log_media, 5,
              str::format("%s on %s", &port.duration_text, &port.key),
              str::null);
  port.bye_reason = str("Preemption;cause=3;text=\"Maximum Call Duration\"");
  end_leg(port, port_index);
}
