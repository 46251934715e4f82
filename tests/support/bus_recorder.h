// The bus recorder of the application tests: the application side runs
// without the core. After each handler the test drains srv_queue; every
// command the application posted is kept as its element name and its
// children (local names, decoded texts) in order. Core events are injected
// as the core would post them and dispatched through the application's real
// handlers (ctrl_soap_dispatch), so timers fire on demand without sleeping.
// Single-threaded: no worker thread serves either queue.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "bus/call_state_messages.h"
#include "bus/dialog_event_messages.h"
#include "bus/dialog_timer_messages.h"
#include "bus/dispatch.h"
#include "bus/envelope.h"
#include "bus/queues.h"
#include "foundation/xml.h"

struct bus_command {
  std::string name;
  std::vector<std::pair<std::string, std::string>> children;

  // The text of the first child of that name; empty when there is none.
  std::string child(const std::string& n) const {
    for (const auto& c : children)
      if (c.first == n) return c.second;
    return std::string();
  }
  bool has(const std::string& n) const {
    for (const auto& c : children)
      if (c.first == n) return true;
    return false;
  }
};

class bus_recorder {
 public:
  bus_recorder() { clear(); }
  ~bus_recorder() { clear(); }

  // Moves every text waiting in srv_queue into commands and returns the
  // commands taken by this drain.
  std::vector<bus_command> drain() {
    std::vector<bus_command> taken;
    for (;;) {
      srv_queue_mutex.lock();
      if (srv_queue.empty()) {
        srv_queue_mutex.unlock();
        break;
      }
      str text = srv_queue.front();
      srv_queue.pop_front();
      srv_queue_mutex.unlock();
      for (bus_command& c : parse(text)) taken.push_back(c);
    }
    srv_queue_timeout.clear();
    commands.insert(commands.end(), taken.begin(), taken.end());
    return taken;
  }

  // Empties both queues, their drain jobs and what was recorded.
  void clear() {
    srv_queue_mutex.lock();
    srv_queue.clear();
    srv_queue_mutex.unlock();
    ctrl_queue_mutex.lock();
    ctrl_queue.clear();
    ctrl_queue_mutex.unlock();
    srv_queue_timeout.clear();
    ctrl_queue_timeout.clear();
    commands.clear();
  }

  // The recorded commands of that name, in order.
  std::vector<bus_command> named(const std::string& n) const {
    std::vector<bus_command> out;
    for (const bus_command& c : commands)
      if (c.name == n) out.push_back(c);
    return out;
  }

  // Dispatches a core message (element name, children in order, texts
  // escaped here) through the application's handlers, then drains.
  std::vector<bus_command> inject(
      const std::string& name,
      const std::vector<std::pair<std::string, std::string>>& children) {
    xml_element e(str(("qmx:" + name).c_str()), str::null);
    for (const auto& c : children)
      e.add_child(
          xml_element(str(("qmx:" + c.first).c_str()), str(c.second.c_str())));
    ctrl_soap_dispatch(soap_core_envelope(e.to_string(false)));
    return drain();
  }
  // Core events built by the core's own builders (so their names are the
  // wire's), delivered to the application's handlers, then drained.
  std::vector<bus_command> media_end(const std::string& call_id) {
    soap_dialog_eof(str(call_id.c_str()), str::null);
    return deliver();
  }
  std::vector<bus_command> dtmf(const std::string& call_id,
                                const std::string& key) {
    soap_dialog_dtmf(str(call_id.c_str()), str(key.c_str()));
    return deliver();
  }
  std::vector<bus_command> timer(const std::string& call_id,
                                 const std::string& arg1,
                                 const std::string& arg2) {
    soap_dialog_timeout_report(str(call_id.c_str()), str(arg1.c_str()),
                               str(arg2.c_str()));
    return deliver();
  }
  std::vector<bus_command> hangup(const std::string& call_id) {
    soap_dialog_hangup(str(call_id.c_str()), str("BYE"));
    return deliver();
  }
  std::vector<bus_command> response(const std::string& call_id, int code,
                                    const std::string& reason,
                                    const std::string& redirect = "") {
    soap_dialog_response(str(call_id.c_str()), code, str(reason.c_str()), 1,
                         str("INVITE"), str::null, str(redirect.c_str()),
                         false);
    return deliver();
  }
  // Hands every text the core posted to the application's dispatcher, in
  // order, then drains.
  std::vector<bus_command> deliver() {
    for (;;) {
      ctrl_queue_mutex.lock();
      if (ctrl_queue.empty()) {
        ctrl_queue_mutex.unlock();
        break;
      }
      str text = ctrl_queue.front();
      ctrl_queue.pop_front();
      ctrl_queue_mutex.unlock();
      ctrl_soap_dispatch(text);
    }
    ctrl_queue_timeout.clear();
    return drain();
  }

  // Every command taken so far, in posting order.
  std::vector<bus_command> commands;

 private:
  static std::string text_of(const str& t) {
    return std::string(t.data(), t.length());
  }
  // The elements of every Body of an envelope.
  static std::vector<bus_command> parse(const str& text) {
    std::vector<bus_command> out;
    xml_element root(text, true);
    str parts = root.raw_content();
    while (!parts.empty()) {
      xml_element body(xml_pop_element(parts), true);
      if (soap_local_name(body.name()) != "Body") continue;
      str messages = body.raw_content();
      while (!messages.empty()) {
        xml_element m(xml_pop_element(messages), true);
        if (m.name().empty()) continue;
        bus_command c;
        c.name = text_of(soap_local_name(m.name()));
        str fields = m.raw_content();
        while (!fields.empty()) {
          xml_element f(xml_pop_element(fields), true);
          if (f.name().empty()) continue;
          c.children.emplace_back(text_of(soap_local_name(f.name())),
                                  text_of(f.content()));
        }
        out.push_back(c);
      }
    }
    return out;
  }
};
