#include "media/rtp/output_slot.h"

#include "foundation/log.h"
#include "media/callport/call_port.h"

void output_slot::reset() {
  event_mode = false;
  source = -1;
  read_pos = 0;
  write_pos = 0;
  for (int i = 0; i <= output_slot_entries; ++i) {
    depth_counts[i] = 0;
    depth_totals[i] = 0;
  }
}

int output_slot_find(const call_port& port, int source) {
  for (int s = 0; s < 2; ++s)
    if (port.output_slots[s].source == source) return s;
  return -1;
}

void output_slot_claim(call_port& port, int source) {
  for (output_slot& slot : port.output_slots) {
    if (slot.source < 0) {
      slot.reset();
      slot.source = source;
      return;
    }
  }
}

void output_slot_release(call_port& port, int source) {
  int s = output_slot_find(port, source);
  if (s >= 0) port.output_slots[s].reset();
}

void relay_endpoint::set_destination(const ip_port& address, bool force) {
  if (!force && !destination.is_empty()) return;
  if (log_enabled(log_media, 8)) {
    str text = ip_port_to_text(address);
    log_write(log_media, 8,
              str::format("Passthrough: Setting destination to %s", &text),
              str::null);
  }
  destination = address;
  socket.set_destination(address);
}
