// callback: a deferred call of a plain function with its arguments, the unit
// of work of every timeout_queue. A value: copying shares the str arguments'
// blocks and copies no text.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/str.h"

// Live callback objects (every constructor adds 1, the destructor takes 1
// away); printed by the object report.
extern std::atomic<int32_t> callback_objects;

class callback {
 public:
  // The shapes of call, numbered as the kind field holds them.
  enum : int32_t {
    kind_none = 1,     // function()
    kind_str = 2,      // function(s1)
    kind_int = 3,      // function(n)
    kind_str2 = 4,     // function(s1, s2)
    kind_str_int = 5,  // function(s1, n)
    kind_str3 = 6,     // function(s1, s2, s3)
  };

  // Kind 1 without a function: invoke does nothing.
  callback();
  explicit callback(void (*f)());
  callback(void (*f)(const str&), const str& a);
  callback(void (*f)(int), int n);
  callback(void (*f)(const str&, const str&), const str& a, const str& b);
  callback(void (*f)(const str&, int), const str& a, int n);
  callback(void (*f)(const str&, const str&, const str&), const str& a,
           const str& b, const str& c);
  callback(const callback& o);
  callback& operator=(const callback& o);
  ~callback();

  // Calls the function with the stored arguments (the str by reference to
  // the stored copies). A null function or a kind outside 1..6 does nothing.
  void invoke() const;

  int32_t kind = kind_none;
  void (*function)() = nullptr;  // cast back to the kind's type by invoke
  str s1, s2, s3;
  int32_t n = 0;
};
