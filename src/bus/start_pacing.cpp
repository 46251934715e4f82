/*
 * Spaces out StartDialog messages of the same call while keeping related messages in order. Each
 * text offered is scanned for its call keys, then dispatched or put in held_ when its call started
 * too recently or it must stay behind a held text. release_due goes through the held texts again
 * later, and next_due tells the caller when to run it. last_start_ remembers when each call last
 * had a start.
 */
#include "bus/start_pacing.h"

#include <algorithm>
#include <cstring>

#include "bus/message_reader.h"
#include "foundation/xml.h"

namespace {

bool name_is(const str& name, const char* text) {
  int n = static_cast<int>(std::strlen(text));
  return name.length() == n && name.equals_bytes(text, n);
}

void add_all(std::vector<str>& to, const std::vector<str>& values) {
  // Empty values are left out, or two messages without an OtherSide would seem related.
  for (const str& v : values)
    if (!v.empty()) to.push_back(v);
}

bool shares_key(const srv_text_marks& a, const srv_text_marks& b) {
  for (const str& k : a.keys)
    if (std::find(b.keys.begin(), b.keys.end(), k) != b.keys.end()) return true;
  return false;
}

const str start_dialog_name("StartDialog");

}  // namespace

srv_text_marks srv_text_scan(const str& text) {
  srv_text_marks m;
  xml_element root(text, true);
  if (!name_is(soap_local_name(root.name()), "Envelope")) return m;
  str children = root.raw_content();
  while (!children.empty()) {
    // The element is popped before any test, so the continue statements below cannot loop on the
    // same one.
    xml_element child(xml_pop_element(children), false);
    if (!name_is(soap_local_name(child.name()), "Body")) continue;
    str messages = child.raw_content();
    while (!messages.empty()) {
      xml_element message(xml_pop_element(messages), false);
      str name = soap_local_name(message.name());
      if (name.empty()) continue;
      soap_reader r(message.raw_content());
      add_all(m.keys, r.all("CallID"));
      add_all(m.keys, r.all("Call-ID"));
      add_all(m.keys, r.all("OtherSide"));
      if (name_is(name, "Reset")) m.reset = true;
      if (!name_is(name, "StartDialog")) continue;
      m.start_dialog = true;
      // Legs that name the same OtherSide share one spacing key, even when their CallIDs differ.
      str call = r.text("OtherSide");
      if (call.empty()) call = r.text("CallID");
      m.start_calls.push_back(call);
    }
  }
  return m;
}

// The latest due time among the calls started by the text, or zero when none has a remembered
// start. With a spacing of 100 and a last start at 1000, the result is 1100.
rtimestamp start_pacer::due_of(const srv_text_marks& m) const {
  rtimestamp due;
  for (const str& call : m.start_calls) {
    auto it = last_start_.find(call);
    if (it == last_start_.end()) continue;
    rtimestamp d = it->second;
    d += rtimestamp(start_dialog_spacing_ns);
    due = std::max(due, d);
  }
  return due;
}

// A reset waits for all texts ahead of it, and a held reset (barrier) stops all texts behind it.
// Other texts wait only for held ones with a common key.
bool start_pacer::blocked(
    const srv_text_marks& m, bool barrier,
    const std::vector<const srv_text_marks*>& ahead) const {
  if (ahead.empty()) return false;
  if (barrier || m.reset) return true;
  for (const srv_text_marks* a : ahead)
    if (shares_key(m, *a)) return true;
  return false;
}

void start_pacer::send(const str& text, const srv_text_marks& m, rtimestamp now,
                       dispatch_fn dispatch) {
  dispatch(text);
  if (m.start_calls.empty()) return;
  // The clock is read after the dispatch, so a slow dispatch does not shorten the gap to the next
  // start.
  rtimestamp sent = sent_clock_ ? std::max(now, sent_clock_()) : now;
  for (const str& call : m.start_calls) last_start_[call] = sent;
}

void start_pacer::offer(const str& text, rtimestamp now, dispatch_fn dispatch) {
  // With nothing held, a text without this name needs neither order nor spacing and skips the XML
  // scan. A chance match elsewhere in the text just costs a scan.
  if (held_.empty() && text.find(start_dialog_name) < 0) {
    dispatch(text);
    return;
  }
  srv_text_marks m = srv_text_scan(text);
  std::vector<const srv_text_marks*> ahead;
  bool barrier = false;
  for (const held_text& h : held_) {
    ahead.push_back(&h.marks);
    barrier = barrier || h.marks.reset;
  }
  bool hold = blocked(m, barrier, ahead);
  if (!hold) {
    rtimestamp due = due_of(m);
    // A text is free at exactly its due time; forget_old uses the same limit, so it drops no start
    // that could still delay one.
    if (due > now) {
      hold = true;
      if (next_due_.is_zero() || due < next_due_) next_due_ = due;
    }
  }
  if (hold)
    held_.push_back({text, std::move(m)});
  else
    send(text, m, now, dispatch);
}

void start_pacer::release_due(rtimestamp now, dispatch_fn dispatch) {
  forget_old(now);
  next_due_.clear();
  if (held_.empty()) return;
  std::deque<held_text> waiting;
  // Refilling held_ from its old content keeps the posting order. A start sent in this pass
  // updates last_start_, so a second one for that call is held again with a new due time.
  waiting.swap(held_);
  std::vector<const srv_text_marks*> ahead;
  bool barrier = false;
  while (!waiting.empty()) {
    held_text h = std::move(waiting.front());
    waiting.pop_front();
    bool hold = blocked(h.marks, barrier, ahead);
    if (!hold) {
      rtimestamp due = due_of(h.marks);
      if (due > now) {
        hold = true;
        if (next_due_.is_zero() || due < next_due_) next_due_ = due;
      }
    }
    if (!hold) {
      send(h.text, h.marks, now, dispatch);
      continue;
    }
    held_.push_back(std::move(h));
    // The pointer stays valid because push_back on a deque does not move existing elements; a
    // vector would break this.
    ahead.push_back(&held_.back().marks);
    barrier = barrier || held_.back().marks.reset;
  }
}

rtimestamp start_pacer::next_due() const { return next_due_; }

void start_pacer::forget_old(rtimestamp now) {
  for (auto it = last_start_.begin(); it != last_start_.end();) {
    rtimestamp end = it->second;
    end += rtimestamp(start_dialog_spacing_ns);
    if (end <= now)
      it = last_start_.erase(it);
    else
      ++it;
  }
}

// Held texts are discarded here without being dispatched.
void start_pacer::clear() {
  held_.clear();
  last_start_.clear();
  next_due_.clear();
}
