// Named timers that the application keeps on a leg: each runs on
// sip_thread_queue and, when it runs out while the leg still holds it, is
// reported once as DialogTimoutReport and forgotten.
#include "bus/dialog_timer_messages.h"
#include "foundation/clock.h"
#include "media/callport/call_port.h"

void call_port::set_timer(int delay_ms, const str& name, const str& text) {
  timer_texts[name] = text;
  timers[name].set(sip_thread_queue, rtimestamp::from_ms(delay_ms),
                   callback(on_timeout, str(index, 1), name, text));
}

void call_port::cancel_timer(const str& name) {
  auto it = timers.find(name);
  if (it != timers.end()) {
    it->second.clear();
    timers.erase(it);
  }
  timer_texts.erase(name);
}

void call_port::clear_timers() {
  for (auto& [name, t] : timers) t.clear();
  timers.clear();
  timer_texts.clear();
}

void call_port::on_timeout(const str& index_text, const str& name,
                           const str& text) {
  int i = index_text.to_int();
  if (i < 0 || i >= call_port_count) return;
  call_port& port = call_ports[i];
  auto it = port.timers.find(name);
  if (port.is_free() || it == port.timers.end()) return;
  // The entry's job is the one running now: drop it before reporting, so
  // that a handler arming the same name again keeps its new timer.
  port.timers.erase(it);
  port.timer_texts.erase(name);
  soap_dialog_timeout_report(port.key, name, text);
}

void call_port::copy_timers(call_port& source) {
  clear_timers();
  for (auto& [name, t] : source.timers) {
    if (!t.is_armed()) continue;
    auto text = source.timer_texts.find(name);
    str companion = text == source.timer_texts.end() ? str() : text->second;
    timer_texts[name] = companion;
    timers[name].set_at(sip_thread_queue, rtimestamp::from_hex(t.due_hex()),
                        callback(on_timeout, str(index, 1), name, companion));
  }
}
