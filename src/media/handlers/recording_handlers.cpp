// The core's handlers of the recording and file commands.
#include "bus/messages/recording.h"
#include "bus/recording_messages.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "media/audio/audio_files.h"
#include "media/callport/call_port.h"
#include "media/handlers/bus_handlers.h"
#include "media/handlers/leg_port.h"
#include "media/handlers/outgoing_legs.h"
#include "sip/call_id.h"
#include "sip/status_codes.h"
#include "sip/uri.h"

namespace {

// The longest recording when the command names none, in seconds.
constexpr int default_recording_duration_s = 600;

str no_alert_info() { return str(); }

// A recording or file path from the application may name an absolute
// folder (record_location), but never climb out of one.
bool path_allowed(const str& path) {
  if (!path_has_parent_or_nul(path)) return true;
  if (log_enabled(log_media, 3))
    log_write(log_media, 3, str::format("Refusing file name %s", &path),
              str::null);
  return false;
}

// "sip" or "sips" before the first ":".
bool is_sip_target(const str& target) {
  int colon = target.find(str(":"));
  if (colon < 0) return false;
  str scheme = target.left(colon);
  return scheme == "sip" || scheme == "sips";
}

// A new outgoing leg to the recording server that listens to the recorded
// leg: no trunk, plain RTP, the auto-answer ring tone; it ends when the
// recorded leg's port is released.
void place_recording_leg(call_port& recorded, const str& target) {
  str key = make_call_id();
  str tag = call_key_tag(key);
  int index = call_port_allocate(call_key_callid(key), tag);
  if (index < 0) {
    if (log_enabled(log_general, 5))
      log_write(log_general, 5, str::format("Cannot allocate Call-ID %s", &key),
                str::null);
    return;
  }
  call_port& leg = call_ports[index];
  leg.setup(key);
  prepare_outgoing_leg(leg);
  leg.set_trunk(str::null);
  leg.set_savp(false);
  leg.set_alert_info(recording_alert_info());
  leg.set_diversion(str::null);
  // The recorded leg's To and From as its INVITE had them: on an incoming
  // leg the To is our own party, on an outgoing leg the far one.
  const name_addr& to =
      recorded.incoming ? recorded.local_party : recorded.remote_party;
  const name_addr& from =
      recorded.incoming ? recorded.remote_party : recorded.local_party;
  leg.local_party = address_only(to);
  leg.remote_party = address_only(from);
  leg.identity.clear();
  leg.hide_identity = false;
  leg.privacy_style.clear();
  leg.local_party.set_tag(tag);
  leg.set_destination(uri(target).to_string(), str::null, str::null);
  leg.set_dialog_state(sip_trying, str("Trying"));
  // Started with its INVITE; it sends nothing until the answer gives it a
  // destination.
  leg.start_rtp();
  recorded.add_monitor(key);
}

}  // namespace

text_source recording_alert_info = no_alert_info;

void soap_set_recording(const str& content) {
  using m = set_recording_message;
  bus_reader<m> r(content);
  int p = leg_port(r.text(m::call_id));
  if (p < 0) return;
  call_port& port = call_ports[p];
  str file = r.text(m::file);
  if (is_sip_target(file)) {
    place_recording_leg(port, file);
    return;
  }
  if (!path_allowed(file)) return;
  if (!file.empty()) make_parent_dirs(file);
  port.set_record_file(r.text(m::id), file, r.flag_nocase(m::compress),
                       r.number(m::duration, default_recording_duration_s));
}

void soap_change_record_filename(const str& content) {
  using m = change_record_filename_message;
  bus_reader<m> r(content);
  int p = leg_port(r.text(m::call_id));
  if (p < 0) return;
  str file = r.text(m::file);
  if (!path_allowed(file)) return;
  call_ports[p].change_record_file(r.text(m::id), file);
}

void soap_fax_detection(const str& content) {
  using m = fax_detection_message;
  bus_reader<m> r(content);
  int p = leg_port(r.text(m::call_id));
  if (p < 0) return;
  // Exactly "true": "TRUE" switches detection off.
  call_ports[p].set_fax_detection(r.flag(m::fax));
}

void soap_delete_file(const str& content) {
  using m = delete_file_message;
  str name = bus_reader<m>(content).text(m::file);
  if (name.empty() || !path_allowed(name)) return;
  audio_file_delete(name);
}
