// Reading a posted bus text back through its message's description: the
// text goes through the real dispatcher of the half it was posted to, and
// the content that reaches the message's route is read with bus_reader.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "bus/message_description.h"
#include "bus_fixture.h"

namespace bus_test {

// Child name to value, as read; repeated children joined with "|".
using fields = std::map<std::string, std::string>;

template <class M>
fields read_fields(const str& content) {
  bus_reader<M> r(content);
  fields out;
  for (int f = 0; f < M::field_count; ++f) {
    auto field = static_cast<typename M::field>(f);
    if (!r.has(field)) continue;
    std::string value;
    if (M::children[f].repeated) {
      for (const str& v : r.all(field))
        value += (value.empty() ? "" : "|") + s(v);
    } else {
      value = s(r.text(field));
    }
    out[M::children[f].name] = value;
  }
  return out;
}

struct round_trip {
  const char* what;
  std::function<void()> build;
  bool to_core;         // posted to the core (else to the application)
  const char* message;  // the description's element name
  std::function<fields(const str&)> read;
  fields want;
};

// One round trip per case: exactly one text posted to the named half, its
// element dispatched to the route of the description's name, and exactly
// the wanted children read back.
class RoundTrips : public BusTables {
 protected:
  void check(const std::vector<round_trip>& cases) {
    for (const round_trip& c : cases) {
      c.build();
      std::deque<str>& q = c.to_core ? srv_queue : ctrl_queue;
      ASSERT_EQ(q.size(), 1u) << c.what;
      str text = q.front();
      srv_queue.clear();
      ctrl_queue.clear();
      seen.clear();
      if (c.to_core) {
        route(srv_soap_routes, srv_soap_route_count, c.message, record);
        srv_soap_dispatch(text);
      } else {
        route(ctrl_soap_routes, ctrl_soap_route_count, c.message, record);
        ctrl_soap_dispatch(text);
      }
      ASSERT_EQ(seen.size(), 1u) << c.what << ": " << s(text);
      EXPECT_EQ(c.read(str(seen[0].c_str())), c.want) << c.what;
    }
  }
};

}  // namespace bus_test
