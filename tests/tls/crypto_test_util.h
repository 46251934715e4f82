// Test helpers for the integer and RSA tests: hexadecimal forms of records,
// a python3 reference run on a file of cases.
#pragma once

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../support/shell.h"
#include "../support/temp_dir.h"
#include "tls/bigint.h"

inline bigint big(const std::string& hex) {
  bigint a;
  bigint_init(a);
  EXPECT_EQ(bigint_from_text(a, str(hex.c_str()), 16), bigint_ok) << hex;
  return a;
}

inline bigint big_int(long long v) {
  char buf[32];
  snprintf(buf, sizeof buf, "%s%llX", v < 0 ? "-" : "", v < 0 ? -v : v);
  return big(buf);
}

// Upper-case hexadecimal with "-" for negative values, "0" for zero.
inline std::string hex(const bigint& a) {
  if (a.used == 0) return "0";
  std::string buf(size_t(bigint_text_size(a, 16)), '\0');
  bigint_to_text(a, buf.data(), 16);
  buf.resize(buf.size() - 1);
  return buf;
}

// Record invariants: clamped, bit 31 clear, sign 0 for zero.
inline ::testing::AssertionResult well_formed(const bigint& a) {
  if (a.used < 0 || a.used > bigint_capacity)
    return ::testing::AssertionFailure() << "used " << a.used;
  if (a.used && a.digits[a.used - 1] == 0)
    return ::testing::AssertionFailure() << "not clamped";
  if (!a.used && a.sign) return ::testing::AssertionFailure() << "-0";
  for (int i = 0; i < a.used; i++)
    if (a.digits[i] >> 31) return ::testing::AssertionFailure() << "bit 31";
  return ::testing::AssertionSuccess();
}

// A random value of 1 to bits bits (top bit set), negative when asked.
inline std::string random_hex(std::mt19937_64& rng, int bits, bool negative) {
  std::string h;
  int digits = (bits + 3) / 4;
  static const char d[] = "0123456789ABCDEF";
  for (int i = 0; i < digits; i++) h += d[rng() & 15];
  int top_bits = bits - 4 * (digits - 1);
  h[0] = d[(1 << (top_bits - 1)) | (rng() & ((1 << (top_bits - 1)) - 1))];
  return negative ? "-" + h : h;
}

// Runs a python3 program over input lines; returns its output lines.
inline std::vector<std::string> python_lines(const std::string& program,
                                             const std::string& input) {
  temp_dir dir;
  dir.write("p.py", program);
  dir.write("in", input);
  std::string out = shell_output("/usr/bin/python3 '" + dir.file("p.py") +
                                 "' < '" + dir.file("in") + "'");
  std::vector<std::string> lines;
  std::istringstream s(out);
  std::string line;
  while (std::getline(s, line)) lines.push_back(line);
  return lines;
}
