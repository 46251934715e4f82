#include "foundation/callback.h"

std::atomic<int32_t> callback_objects{0};

namespace {
using fn0 = void (*)();
using fn_s = void (*)(const str&);
using fn_i = void (*)(int);
using fn_ss = void (*)(const str&, const str&);
using fn_si = void (*)(const str&, int);
using fn_sss = void (*)(const str&, const str&, const str&);

void count_one() { callback_objects.fetch_add(1, std::memory_order_relaxed); }
}  // namespace

callback::callback() { count_one(); }

callback::callback(void (*f)()) : kind(kind_none), function(f) { count_one(); }

callback::callback(void (*f)(const str&), const str& a)
    : kind(kind_str), function(reinterpret_cast<fn0>(f)), s1(a) {
  count_one();
}

callback::callback(void (*f)(int), int v)
    : kind(kind_int), function(reinterpret_cast<fn0>(f)), n(v) {
  count_one();
}

callback::callback(void (*f)(const str&, const str&), const str& a,
                   const str& b)
    : kind(kind_str2), function(reinterpret_cast<fn0>(f)), s1(a), s2(b) {
  count_one();
}

callback::callback(void (*f)(const str&, int), const str& a, int v)
    : kind(kind_str_int), function(reinterpret_cast<fn0>(f)), s1(a), n(v) {
  count_one();
}

callback::callback(void (*f)(const str&, const str&, const str&), const str& a,
                   const str& b, const str& c)
    : kind(kind_str3), function(reinterpret_cast<fn0>(f)), s1(a), s2(b), s3(c) {
  count_one();
}

callback::callback(const callback& o)
    : kind(o.kind), function(o.function), s1(o.s1), s2(o.s2), s3(o.s3), n(o.n) {
  count_one();
}

callback& callback::operator=(const callback& o) {
  if (this == &o) return *this;
  kind = o.kind;
  function = o.function;
  s1 = o.s1;
  s2 = o.s2;
  s3 = o.s3;
  n = o.n;
  return *this;
}

callback::~callback() {
  callback_objects.fetch_sub(1, std::memory_order_relaxed);
}

void callback::invoke() const {
  if (!function) return;
  switch (kind) {
    case kind_none: function(); break;
    case kind_str: reinterpret_cast<fn_s>(function)(s1); break;
    case kind_int: reinterpret_cast<fn_i>(function)(n); break;
    case kind_str2: reinterpret_cast<fn_ss>(function)(s1, s2); break;
    case kind_str_int: reinterpret_cast<fn_si>(function)(s1, n); break;
    case kind_str3: reinterpret_cast<fn_sss>(function)(s1, s2, s3); break;
    default: break;
  }
}
