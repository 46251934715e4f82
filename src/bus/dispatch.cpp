#include "bus/dispatch.h"

#include <cstring>

#include "bus/call_state_messages.h"
#include "bus/dialog_policy_messages.h"
#include "bus/dialog_timer_messages.h"
#include "bus/in_dialog_messages.h"
#include "bus/media_path_messages.h"
#include "bus/outgoing_dialog_messages.h"
#include "bus/password_messages.h"
#include "bus/playback_messages.h"
#include "bus/recording_messages.h"
#include "bus/registration_messages.h"
#include "bus/system_messages.h"
#include "bus/trunk_messages.h"
#include "foundation/log.h"
#include "foundation/xml.h"

namespace {

constexpr int log_event_soap = 9;

void reset_adapter(const str&) { soap_reset(); }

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
        if (routes[i].handler) routes[i].handler(message.raw_content());
        if (name_is(name, "StartDialog")) started_dialog = true;
        break;
      }
    }
  }
  return started_dialog;
}

}  // namespace

soap_route srv_soap_routes[srv_soap_route_count] = {
    {"SetRegisterPolicy", soap_set_register_policy},
    {"RegisterResponse", soap_register_response},
    {"SetDialogTimeout", soap_set_dialog_timeout},
    {"ClearDialogTimeout", soap_clear_dialog_timeout},
    {"SetDialogPolicy", soap_set_dialog_policy},
    {"SetDialogState", soap_set_dialog_state},
    {"StartDialog", soap_start_dialog},
    {"SetCodecs", soap_set_codecs},
    {"SendRefer", soap_send_refer},
    {"SendReinvite", soap_send_reinvite},
    {"SetDialogCID", soap_set_dialog_cid},
    {"SetListener", soap_set_listener},
    {"SetupTrunk", soap_setup_trunk},
    {"DeleteTrunk", soap_delete_trunk},
    {"ReregisterTrunk", soap_reregister_trunk},
    {"SetDialogCredentials", soap_set_dialog_credentials},
    {"SendNotify", soap_send_notify},
    {"DeleteFile", soap_delete_file},
    {"FaxDetection", soap_fax_detection},
    {"PlayConferenceAnnoucement", soap_play_conference_announcement},
    {"SetRecording", soap_set_recording},
    {"ChangeRecordFilename", soap_change_record_filename},
    {"SetPlayfile", soap_set_playfile},
    {"SetPlaybackSpeed", soap_set_playback_speed},
    {"SetMohFile", soap_set_moh_file},
    {"ChangeRTPDest", soap_change_rtp_dest},
    {"ConnectCalls", soap_connect_calls},
    {"Reset", reset_adapter},
    {"SendMessage", soap_send_message},
    {"DNSRequest", soap_dns_request},
    {"SendPassword", soap_send_password},
    {"SetPassword", soap_set_password},
    {"MoveIVR", soap_move_ivr},
    {"SendAOC", soap_send_aoc},
};

soap_route ctrl_soap_routes[ctrl_soap_route_count] = {
    {"RRU", nullptr},
    {"RegisterRequest", nullptr},
    {"GetRegisterPolicy", nullptr},
    {"RegisterExpires", nullptr},
    {"GetDialogPolicy", nullptr},
    {"GetDialogState", nullptr},
    {"DialogResponse", nullptr},
    {"DialogHangup", nullptr},
    {"DialogEOF", nullptr},
    {"JitterReport", nullptr},
    {"DialogDTMF", nullptr},
    {"DialogEND", nullptr},
    {"DialogTimoutReport", nullptr},
    {"DialogHold", nullptr},
    {"DialogRec", nullptr},
    {"CMC", nullptr},
    {"DialogRefer", nullptr},
    {"TrunkStatus", nullptr},
    {"AdminEmail", nullptr},
    {"ACDRoute", nullptr},
    {"FileWritten", nullptr},
    {"TAPI", nullptr},
    {"Message", nullptr},
    {"DNSResponse", nullptr},
    {"RequestPassword", nullptr},
    {"PublishPresence", nullptr},
};

bool set_ctrl_soap_handler(const str& name, soap_handler handler) {
  for (soap_route& route : ctrl_soap_routes) {
    if (!name_is(name, route.name)) continue;
    route.handler = handler;
    return true;
  }
  return false;
}

bool srv_soap_dispatch(const str& text) {
  if (text.empty()) return false;
  bool found_envelope = false;
  str root_name;
  bool started_dialog = dispatch_envelope(
      text, srv_soap_routes, srv_soap_route_count, found_envelope, root_name);
  if (!found_envelope && log_enabled(log_event_soap, 5))
    log_write(log_event_soap, 5, "SOAP: Unrecognized type, expect envelope",
              text);
  return started_dialog;
}

void ctrl_soap_dispatch(const str& text) {
  bool found_envelope = false;
  str root_name;
  dispatch_envelope(text, ctrl_soap_routes, ctrl_soap_route_count,
                    found_envelope, root_name);
  if (!found_envelope && log_enabled(log_event_soap, 5))
    log_write(
        log_event_soap, 5,
        str::format("SOAP: Unrecognized type %s, expect envelope", &root_name),
        str::null);
}
