// Named timers of the application on a port: one timer per name, moved by
// arming it again, reported once, dropped by cancel, clear and release, and
// copied to another port reporting on that port.
#include "bus/in_dialog_messages.h"
#include "port_fixture.h"

namespace media_test {
namespace {

class NamedTimers : public port_test {
 protected:
  // True when the first entry of sip_thread_queue is one of the port's
  // named timers (setup arms the media timers too, due much later).
  static bool first_is_named_timer(const call_port& p) {
    timeout_lock.lock();
    bool ours = false;
    if (!sip_thread_queue.entries.empty()) {
      timeout* job = sip_thread_queue.entries.begin()->second.job;
      for (auto& [name, t] : p.timers) ours = ours || job == &t;
    }
    timeout_lock.unlock();
    return ours;
  }
  // Fires the due named timers of the ports in due order; returns the
  // reports posted to the application.
  std::vector<std::string> fire(std::initializer_list<const call_port*> ps) {
    drop_ctrl_queue();
    for (;;) {
      bool any = false;
      for (const call_port* p : ps) any = any || first_is_named_timer(*p);
      if (!any) break;
      sip_thread_queue.fire_first();
    }
    return ctrl_texts();
  }
  static std::string report(const char* key, const char* name,
                            const char* text) {
    return std::string("<qmx:DialogTimoutReport><Call-ID>") + key +
           "</Call-ID><Arg1>" + name + "</Arg1><Arg2>" + text +
           "</Arg2></qmx:DialogTimoutReport>";
  }
  static bool has(const std::vector<std::string>& texts, size_t i,
                  const std::string& element) {
    return i < texts.size() && texts[i].find(element) != std::string::npos;
  }
};

TEST_F(NamedTimers, OneTimerPerNameAtItsLastTime) {
  call_port& p = call_ports[leg("c", "1")];
  p.set_timer(5000, str("ring"), str("first"));
  p.set_timer(20, str("ring"), str("second"));
  p.set_timer(10, str("park"), str(""));
  ASSERT_EQ(p.timers.size(), 2u);
  std::vector<std::string> texts = fire({&p});
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_TRUE(has(texts, 0, report("c#1", "park", "")));
  EXPECT_TRUE(has(texts, 1, report("c#1", "ring", "second")));
  EXPECT_TRUE(p.timers.empty());
}

TEST_F(NamedTimers, CancelClearAndReleaseReportNothing) {
  call_port& p = call_ports[leg("c", "1")];
  p.set_timer(10, str("a"), str("x"));
  p.set_timer(10, str("b"), str("y"));
  p.cancel_timer(str("a"));
  p.cancel_timer(str("never"));
  EXPECT_EQ(p.timers.count(str("a")), 0u);
  EXPECT_EQ(p.timers.count(str("b")), 1u);
  p.clear_timers();
  EXPECT_TRUE(fire({&p}).empty());

  p.set_timer(10, str("a"), str("x"));
  int i = p.index;
  call_port_free(i);
  EXPECT_TRUE(p.timers.empty());
  drop_ctrl_queue();
  // A job that outlived its timer finds nothing on the slot.
  call_port::on_timeout(str(i, 1), str("a"), str("x"));
  call_port::on_timeout(str("-1"), str("a"), str("x"));
  EXPECT_TRUE(ctrl_texts().empty());
}

TEST_F(NamedTimers, CopiedTimersReportOnTheNewLeg) {
  call_port& s = call_ports[leg("s", "1")];
  call_port& p = call_ports[leg("p", "1")];
  s.set_timer(30, str("prompt"), str("a&b"));
  p.set_timer(10, str("own"), str(""));
  p.copy_media(s);
  ASSERT_EQ(p.timers.size(), 1u);
  EXPECT_EQ(text_of(p.timers[str("prompt")].due_hex()),
            text_of(s.timers[str("prompt")].due_hex()));
  std::vector<std::string> texts = fire({&s, &p});
  ASSERT_EQ(texts.size(), 2u);
  // Equal due times fire in insertion order: the source's first.
  EXPECT_TRUE(has(texts, 0, report("s#1", "prompt", "a&amp;b")));
  EXPECT_TRUE(has(texts, 1, report("p#1", "prompt", "a&amp;b")));
}

// MoveIVR by leg keys: the new leg takes the timers and reports them with
// its own key; a key without a port changes nothing.
TEST_F(NamedTimers, MoveIvrHandsTheTimersOver) {
  call_port& s = call_ports[leg("old", "1")];
  call_port& p = call_ports[leg("new", "3")];
  s.set_timer(30, str("menu"), str("x"));
  soap_move_ivr(str("<From>gone#9</From><To>new#3</To>"));
  soap_move_ivr(str("<From>old#1</From><To>gone#9</To>"));
  EXPECT_TRUE(p.timers.empty());
  soap_move_ivr(str("<From>old#1</From><To>new#3</To>"));
  ASSERT_EQ(p.timers.count(str("menu")), 1u);
  call_port_free(s.index);
  std::vector<std::string> texts = fire({&p});
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_TRUE(has(texts, 0, report("new#3", "menu", "x")));
}

}  // namespace
}  // namespace media_test
