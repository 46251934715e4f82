#include "bus/dispatch.h"

#include <cstring>

#include "bus/call_state_messages.h"
#include "bus/dialog_policy_messages.h"
#include "bus/dialog_timer_messages.h"
#include "bus/in_dialog_messages.h"
#include "bus/media_path_messages.h"
#include "bus/messages/dialog_events.h"
#include "bus/messages/dialog_timers.h"
#include "bus/messages/in_dialog.h"
#include "bus/messages/incoming_call.h"
#include "bus/messages/media_path.h"
#include "bus/messages/outgoing_dialog.h"
#include "bus/messages/playback.h"
#include "bus/messages/recording.h"
#include "bus/messages/registration.h"
#include "bus/messages/system.h"
#include "bus/messages/trunk.h"
#include "bus/outgoing_dialog_messages.h"
#include "bus/password_messages.h"
#include "bus/playback_messages.h"
#include "bus/recording_messages.h"
#include "bus/system_messages.h"
#include "foundation/log.h"
#include "foundation/xml.h"

namespace {

// The neutral handler of a message whose library has not set its own.
void drop_message(const str&) {}

bool name_is(const str& name, const char* text) {
  int n = static_cast<int>(std::strlen(text));
  return name.length() == n && name.equals_bytes(text, n);
}

// Calls the handler of every message element in the envelope's Body
// children; returns whether one of them was StartDialog. found_envelope
// tells whether the root was an envelope at all.
bool dispatch_envelope(const str& text, const soap_route* routes, int count,
                       bool& found_envelope, str& root_name) {
  xml_element root(text, true);
  root_name = root.name();
  found_envelope = name_is(soap_local_name(root_name), "Envelope");
  if (!found_envelope) return false;
  bool started_dialog = false;
  str children = root.raw_content();
  while (!children.empty()) {
    xml_element child(xml_pop_element(children), false);
    if (!name_is(soap_local_name(child.name()), "Body")) continue;
    str messages = child.raw_content();
    while (!messages.empty()) {
      xml_element message(xml_pop_element(messages), false);
      str name = soap_local_name(message.name());
      if (name.empty()) continue;
      for (int i = 0; i < count; ++i) {
        if (!name_is(name, routes[i].name)) continue;
        routes[i].handler(message.raw_content());
        if (name_is(name, start_dialog_message::name)) started_dialog = true;
        break;
      }
    }
  }
  return started_dialog;
}

}  // namespace

soap_route srv_soap_routes[srv_soap_route_count] = {
    {set_register_policy_message::name, drop_message},
    {register_response_message::name, drop_message},
    {set_dialog_timeout_message::name, drop_message},
    {clear_dialog_timeout_message::name, drop_message},
    {set_dialog_policy_message::name, drop_message},
    {set_dialog_state_message::name, drop_message},
    {start_dialog_message::name, drop_message},
    {set_codecs_message::name, drop_message},
    {send_refer_message::name, drop_message},
    {send_reinvite_message::name, drop_message},
    {set_dialog_cid_message::name, drop_message},
    {set_listener_message::name, drop_message},
    {setup_trunk_message::name, drop_message},
    {delete_trunk_message::name, drop_message},
    {reregister_trunk_message::name, drop_message},
    {set_dialog_credentials_message::name, drop_message},
    {send_notify_message::name, drop_message},
    {delete_file_message::name, drop_message},
    {fax_detection_message::name, drop_message},
    {play_conference_announcement_message::name, drop_message},
    {set_recording_message::name, drop_message},
    {change_record_filename_message::name, drop_message},
    {set_playfile_message::name, drop_message},
    {set_playback_speed_message::name, drop_message},
    {set_moh_file_message::name, drop_message},
    {change_rtp_dest_message::name, drop_message},
    {connect_calls_message::name, drop_message},
    {reset_message::name, drop_message},
    {send_message_message::name, drop_message},
    {dns_request_message::name, soap_dns_request},
    {send_password_message::name, drop_message},
    {set_password_message::name, drop_message},
    {move_ivr_message::name, drop_message},
    {send_aoc_message::name, drop_message},
};

soap_route ctrl_soap_routes[ctrl_soap_route_count] = {
    {rru_message::name, drop_message},
    {register_request_message::name, drop_message},
    {get_register_policy_message::name, drop_message},
    {register_expires_message::name, drop_message},
    {get_dialog_policy_message::name, drop_message},
    {get_dialog_state_message::name, drop_message},
    {dialog_response_message::name, drop_message},
    {dialog_hangup_message::name, drop_message},
    {dialog_eof_message::name, drop_message},
    {jitter_report_message::name, drop_message},
    {dialog_dtmf_message::name, drop_message},
    {dialog_end_message::name, drop_message},
    {dialog_timeout_report_message::name, drop_message},
    {dialog_hold_message::name, drop_message},
    {dialog_rec_message::name, drop_message},
    {cmc_message::name, drop_message},
    {dialog_refer_message::name, drop_message},
    {trunk_status_message::name, drop_message},
    {admin_email_message::name, drop_message},
    {"ACDRoute", drop_message},
    {file_written_message::name, drop_message},
    {tapi_message::name, drop_message},
    {message_message::name, drop_message},
    {dns_response_message::name, drop_message},
    {request_password_message::name, drop_message},
    {publish_presence_message::name, drop_message},
};

namespace {

bool set_route(soap_route* routes, int count, const str& name,
               soap_handler handler) {
  for (int i = 0; i < count; ++i) {
    if (!name_is(name, routes[i].name)) continue;
    routes[i].handler = handler ? handler : drop_message;
    return true;
  }
  return false;
}

}  // namespace

bool set_srv_soap_handler(const str& name, soap_handler handler) {
  return set_route(srv_soap_routes, srv_soap_route_count, name, handler);
}

bool set_ctrl_soap_handler(const str& name, soap_handler handler) {
  return set_route(ctrl_soap_routes, ctrl_soap_route_count, name, handler);
}

bool srv_soap_dispatch(const str& text) {
  if (text.empty()) return false;
  bool found_envelope = false;
  str root_name;
  bool started_dialog = dispatch_envelope(
      text, srv_soap_routes, srv_soap_route_count, found_envelope, root_name);
  if (!found_envelope && log_enabled(log_soap, 5))
    log_write(log_soap, 5, "SOAP: Unrecognized type, expect envelope", text);
  return started_dialog;
}

void ctrl_soap_dispatch(const str& text) {
  bool found_envelope = false;
  str root_name;
  dispatch_envelope(text, ctrl_soap_routes, ctrl_soap_route_count,
                    found_envelope, root_name);
  if (!found_envelope && log_enabled(log_soap, 5))
    log_write(
        log_soap, 5,
        str::format("SOAP: Unrecognized type %s, expect envelope", &root_name),
        str::null);
}
