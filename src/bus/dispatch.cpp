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
#include "bus/system_messages.h"
#include "bus/trunk_messages.h"
#include "foundation/log.h"
#include "foundation/xml.h"

namespace {

constexpr int log_event_soap = 9;

void reset_adapter(const str&) { soap_reset(); }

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
        if (name_is(name, "StartDialog")) started_dialog = true;
        break;
      }
    }
  }
  return started_dialog;
}

}  // namespace

soap_route srv_soap_routes[srv_soap_route_count] = {
    {"SetRegisterPolicy", drop_message},
    {"RegisterResponse", drop_message},
    {"SetDialogTimeout", drop_message},
    {"ClearDialogTimeout", drop_message},
    {"SetDialogPolicy", drop_message},
    {"SetDialogState", drop_message},
    {"StartDialog", drop_message},
    {"SetCodecs", drop_message},
    {"SendRefer", soap_send_refer},
    {"SendReinvite", soap_send_reinvite},
    {"SetDialogCID", drop_message},
    {"SetListener", drop_message},
    {"SetupTrunk", soap_setup_trunk},
    {"DeleteTrunk", soap_delete_trunk},
    {"ReregisterTrunk", soap_reregister_trunk},
    {"SetDialogCredentials", drop_message},
    {"SendNotify", soap_send_notify},
    {"DeleteFile", drop_message},
    {"FaxDetection", drop_message},
    {"PlayConferenceAnnoucement", drop_message},
    {"SetRecording", drop_message},
    {"ChangeRecordFilename", drop_message},
    {"SetPlayfile", drop_message},
    {"SetPlaybackSpeed", drop_message},
    {"SetMohFile", drop_message},
    {"ChangeRTPDest", drop_message},
    {"ConnectCalls", drop_message},
    {"Reset", reset_adapter},
    {"SendMessage", soap_send_message},
    {"DNSRequest", soap_dns_request},
    {"SendPassword", soap_send_password},
    {"SetPassword", drop_message},
    {"MoveIVR", soap_move_ivr},
    {"SendAOC", soap_send_aoc},
};

soap_route ctrl_soap_routes[ctrl_soap_route_count] = {
    {"RRU", drop_message},
    {"RegisterRequest", drop_message},
    {"GetRegisterPolicy", drop_message},
    {"RegisterExpires", drop_message},
    {"GetDialogPolicy", drop_message},
    {"GetDialogState", drop_message},
    {"DialogResponse", drop_message},
    {"DialogHangup", drop_message},
    {"DialogEOF", drop_message},
    {"JitterReport", drop_message},
    {"DialogDTMF", drop_message},
    {"DialogEND", drop_message},
    {"DialogTimoutReport", drop_message},
    {"DialogHold", drop_message},
    {"DialogRec", drop_message},
    {"CMC", drop_message},
    {"DialogRefer", drop_message},
    {"TrunkStatus", drop_message},
    {"AdminEmail", drop_message},
    {"ACDRoute", drop_message},
    {"FileWritten", drop_message},
    {"TAPI", drop_message},
    {"Message", drop_message},
    {"DNSResponse", drop_message},
    {"RequestPassword", drop_message},
    {"PublishPresence", drop_message},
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
