// The core's handlers of the recording and file commands.
#include "bus/leg_port.h"
#include "bus/message_reader.h"
#include "bus/recording_messages.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "media/audio/audio_files.h"
#include "media/callport/call_port.h"

namespace {

constexpr int log_event_media = 2;

// A recording or file path from the application may name an absolute
// folder (record_location), but never climb out of one.
bool path_allowed(const str& path) {
  if (!path_has_parent_or_nul(path)) return true;
  if (log_enabled(log_event_media, 3))
    log_write(log_event_media, 3, str::format("Refusing file name %s", &path),
              str::null);
  return false;
}

}  // namespace

void soap_delete_file(const str& content) {
  str name = soap_reader(content).text("Name");
  if (name.empty() || !path_allowed(name)) return;
  audio_file_delete(name);
}
