#include "tls/bigint.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "crypto_test_util.h"

namespace {

TEST(Bigint, TextInputTable) {
  struct c {
    const char* text;
    int radix;
    int rc;
    const char* hex;
  } cases[] = {
      {"1f", 16, bigint_ok, "1F"},     {"1F", 16, bigint_ok, "1F"},
      {"12G4", 16, bigint_ok, "12"},   {"", 16, bigint_ok, "0"},
      {"-0", 16, bigint_ok, "0"},      {"-ff", 16, bigint_ok, "-FF"},
      {"z", 36, bigint_ok, "0"},       {"Z", 36, bigint_ok, "23"},
      {"+/", 64, bigint_ok, "FBF"},    {"101", 2, bigint_ok, "5"},
      {"1", 1, bigint_err_value, "7"}, {"1", 65, bigint_err_value, "7"},
  };
  for (auto& k : cases) {
    bigint a = big("7");
    EXPECT_EQ(bigint_from_text(a, str(k.text), k.radix), k.rc) << k.text;
    EXPECT_EQ(hex(a), k.hex) << k.text << " radix " << k.radix;
    EXPECT_TRUE(well_formed(a));
  }
}

TEST(Bigint, TextAndByteOutputTable) {
  char buf[16];
  struct c {
    long long v;
    int radix;
    const char* text;
    int size;
  } cases[] = {{255, 16, "FF", 3}, {-255, 16, "-FF", 4}, {0, 16, "", 1},
               {5, 2, "101", 4},   {-5, 2, "-101", 5},   {63, 64, "/", 2}};
  for (auto& k : cases) {
    bigint a = big_int(k.v);
    ASSERT_EQ(bigint_to_text(a, buf, k.radix), bigint_ok);
    EXPECT_STREQ(buf, k.text) << k.v;
    EXPECT_EQ(bigint_text_size(a, k.radix), k.size) << k.v;
  }
  bigint a = big("FF");
  EXPECT_EQ(bigint_to_text(a, buf, 1), bigint_err_value);
  EXPECT_EQ(bigint_text_size(a, 65), 0);

  EXPECT_EQ(bigint_to_byte_str(big("1ABC")), str("\x1A\xBC", 2));
  EXPECT_EQ(bigint_to_byte_str(big("ABC")), str("\x0A\xBC", 2));
  EXPECT_TRUE(bigint_to_byte_str(big("0")).empty());

  const unsigned char in[] = {0, 0, 1};
  bigint one;
  bigint_init(one);
  bigint_from_bytes(one, in, 3);
  EXPECT_EQ(hex(one), "1");
  unsigned char out[4] = {9, 9, 9, 9};
  EXPECT_EQ(bigint_to_bytes(one, out, 4), 1);
  EXPECT_EQ(out[0], 1);
  // A longer value gives its lowest-order bytes, still big-endian.
  EXPECT_EQ(bigint_to_bytes(big("010203"), out, 2), 2);
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[1], 3);
  EXPECT_EQ(bigint_to_bytes(big("0"), out, 4), 0);
}

TEST(Bigint, ArithmeticEdgeCases) {
  bigint q, r, c;
  bigint_init_many(&q, &r, &c, nullptr);
  ASSERT_EQ(bigint_divmod(big_int(-7), big_int(2), &q, &r), bigint_ok);
  EXPECT_EQ(hex(q), "-3");
  EXPECT_EQ(hex(r), "-1");
  ASSERT_EQ(bigint_mod(big_int(-7), big_int(2), c), bigint_ok);
  EXPECT_EQ(hex(c), "1");
  bigint keep = big("1234");
  c = keep;
  EXPECT_EQ(bigint_divmod(big_int(9), big_int(0), &c, nullptr),
            bigint_err_value);
  EXPECT_EQ(bigint_mod(big_int(9), big_int(0), c), bigint_err_value);
  EXPECT_EQ(bigint_mulmod(big_int(9), big_int(3), big_int(0), c),
            bigint_err_value);
  EXPECT_EQ(hex(c), "1234");

  ASSERT_EQ(bigint_add(big_int(5), big_int(-5), c), bigint_ok);
  EXPECT_EQ(c.used, 0);
  EXPECT_EQ(c.sign, 0);
  EXPECT_EQ(bigint_cmp(big_int(-5), big_int(3)), -1);
  EXPECT_EQ(bigint_cmp(big_int(3), big_int(-5)), 1);
  EXPECT_EQ(bigint_cmp(big_int(-5), big_int(-3)), -1);
}

TEST(Bigint, ExptmodAndInverseEdgeCases) {
  bigint c;
  bigint_init(c);
  ASSERT_EQ(bigint_exptmod(big_int(4), big_int(13), big_int(497), c),
            bigint_ok);
  EXPECT_EQ(hex(c), "1BD");  // 445
  ASSERT_EQ(bigint_exptmod(big_int(12345), big_int(0), big_int(497), c),
            bigint_ok);
  EXPECT_EQ(hex(c), "1");
  // A 7-digit odd modulus takes the Montgomery path; both exponentiations
  // agree with square-and-multiply through bigint_mulmod.
  bigint m = big("1D2C3B4A59687766554433221100FFEEDDCCBBAA998877665");
  ASSERT_EQ(m.used, 7);
  bigint g = big("123456789ABCDEF0123456789"), x = big("F0E1D2C3B4A5");
  bigint slow, base = g;
  bigint_init(slow);
  bigint_set(slow, 1);
  for (int i = 0; i < bigint_bit_count(x); i++) {
    if ((x.digits[i / 31] >> (i % 31)) & 1) bigint_mulmod(slow, base, m, slow);
    bigint_mulmod(base, base, m, base);
  }
  ASSERT_EQ(bigint_exptmod(g, x, m, c), bigint_ok);
  EXPECT_EQ(hex(c), hex(slow));
  ASSERT_EQ(bigint_exptmod_fixed(g, x, m, c), bigint_ok);
  EXPECT_EQ(hex(c), hex(slow));

  ASSERT_EQ(bigint_invmod(big_int(3), big_int(11), c), bigint_ok);
  EXPECT_EQ(hex(c), "4");
  ASSERT_EQ(bigint_invmod(big_int(3), big_int(10), c), bigint_ok);
  bigint seven;
  bigint_init(seven);
  bigint_mod(c, big_int(10), seven);
  EXPECT_EQ(hex(seven), "7");
  c = big("99");
  EXPECT_EQ(bigint_invmod(big_int(2), big_int(4), c), bigint_err_value);
  EXPECT_EQ(bigint_invmod(big_int(0), big_int(11), c), bigint_err_value);
  EXPECT_EQ(bigint_invmod(big_int(22), big_int(11), c), bigint_err_value);
  EXPECT_EQ(hex(c), "99");
}

// The reference: Python's integers over the same operands.
const char* const reference_program = R"(
import sys
def h(v):
    return ('-%X' % -v) if v < 0 else '%X' % v
def tdiv(a, b):
    q = abs(a) // abs(b)
    if (a < 0) != (b < 0): q = -q
    return q, a - q * b
for line in sys.stdin:
    f = line.split()
    op, v = f[0], [int(x, 16) for x in f[1:]]
    if op == 'add': r = h(v[0] + v[1])
    elif op == 'sub': r = h(v[0] - v[1])
    elif op == 'mul': r = h(v[0] * v[1])
    elif op == 'sqr': r = h(v[0] * v[0])
    elif op == 'divmod':
        q, rem = tdiv(v[0], v[1]); r = h(q) + ' ' + h(rem)
    elif op == 'mod': r = h(v[0] % abs(v[1]))
    elif op == 'addmod': r = h((v[0] + v[1]) % v[2])
    elif op == 'mulmod': r = h((v[0] * v[1]) % v[2])
    elif op == 'exptmod': r = h(pow(v[0] % v[2], abs(v[1]), v[2]))
    elif op == 'invmod':
        try: r = h(pow(v[0], -1, v[1]))
        except ValueError: r = 'none'
    print(r)
)";

// Operand sizes: small, around digit edges and up to 4096 bits.
int random_bits(std::mt19937_64& rng) {
  static const int edges[] = {1, 2, 30, 31, 32, 61, 62, 63, 93, 1024, 2048};
  if (rng() % 3 == 0) return edges[rng() % (sizeof edges / sizeof *edges)];
  return 1 + int(rng() % 4096);
}

std::vector<std::string> corner_values() {
  std::vector<std::string> v = {"0", "1", "7FFFFFFF", "80000000"};
  for (int k = 1; k <= 4; k++) {
    bigint p, one, t;
    bigint_init_many(&p, &one, &t, nullptr);
    bigint_2exp(p, 31 * k);
    bigint_set(one, 1);
    bigint_add(p, one, t);
    v.push_back(hex(t));
    bigint_sub(p, one, t);
    v.push_back(hex(t));
  }
  return v;
}

struct reference_case {
  std::string op;
  std::vector<std::string> args;
};

std::string ours(const reference_case& k) {
  std::vector<bigint> v;
  for (auto& a : k.args) v.push_back(big(a));
  bigint c, d;
  bigint_init_many(&c, &d, nullptr);
  int rc = -99;
  if (k.op == "add") rc = bigint_add(v[0], v[1], c);
  if (k.op == "sub") rc = bigint_sub(v[0], v[1], c);
  if (k.op == "mul") rc = bigint_mul(v[0], v[1], c);
  if (k.op == "sqr") rc = bigint_sqr(v[0], c);
  if (k.op == "mod") rc = bigint_mod(v[0], v[1], c);
  if (k.op == "addmod") rc = bigint_addmod(v[0], v[1], v[2], c);
  if (k.op == "mulmod") rc = bigint_mulmod(v[0], v[1], v[2], c);
  if (k.op == "exptmod") rc = bigint_exptmod(v[0], v[1], v[2], c);
  if (k.op == "divmod") {
    rc = bigint_divmod(v[0], v[1], &c, &d);
    EXPECT_TRUE(well_formed(d));
    if (rc == bigint_ok) return hex(c) + " " + hex(d);
  }
  if (k.op == "invmod") {
    rc = bigint_invmod(v[0], v[1], c);
    if (rc == bigint_err_value) return "none";
  }
  EXPECT_TRUE(well_formed(c));
  return rc == bigint_ok ? hex(c) : "rc " + std::to_string(rc);
}

TEST(Bigint, AgreesWithPythonIntegers) {
  std::mt19937_64 rng(20261229);
  std::vector<std::string> corners = corner_values();
  auto operand = [&](bool allow_negative) {
    if (rng() % 8 == 0) return corners[rng() % corners.size()];
    return random_hex(rng, random_bits(rng), allow_negative && rng() % 2);
  };
  auto nonzero = [&](bool allow_negative) {
    std::string s;
    do s = operand(allow_negative);
    while (s == "0");
    return s;
  };
  std::vector<reference_case> cases;
  for (int i = 0; i < 150; i++) {
    for (const char* op : {"add", "sub", "mul", "divmod"})
      cases.push_back(
          {op, {operand(true), op[0] == 'd' ? nonzero(true) : operand(true)}});
    cases.push_back({"sqr", {operand(true)}});
    cases.push_back({"mod", {operand(true), nonzero(false)}});
    cases.push_back({"addmod", {operand(true), operand(true), nonzero(false)}});
    cases.push_back({"mulmod", {operand(true), operand(true), nonzero(false)}});
  }
  for (int i = 0; i < 60; i++) {
    std::string m = nonzero(false);
    if (i % 2) m.back() = "13579BDF"[rng() % 8];  // odd: Montgomery path
    std::string e = random_hex(rng, 1 + int(rng() % 300), false);
    cases.push_back({"exptmod", {operand(true), e, m}});
    cases.push_back({"invmod", {operand(false), m}});
  }
  std::string input;
  for (auto& k : cases) {
    input += k.op;
    for (auto& a : k.args) input += " " + a;
    input += "\n";
  }
  std::vector<std::string> expected = python_lines(reference_program, input);
  ASSERT_EQ(expected.size(), cases.size()) << "python3 reference failed";
  for (size_t i = 0; i < cases.size(); i++) {
    std::string got = ours(cases[i]);
    std::string args;
    for (auto& a : cases[i].args) args += " " + a.substr(0, 40);
    EXPECT_EQ(got, expected[i]) << cases[i].op << args;
  }
}

// Montgomery and Barrett give the same value on odd moduli: the same odd
// modulus through the plain exponentiation and the fixed-window one, and
// full-size 4096-bit operands.
TEST(Bigint, ExponentiationPathsAgreeAt4096Bits) {
  std::mt19937_64 rng(4096);
  for (int round = 0; round < 2; round++) {
    std::string mh = random_hex(rng, 4096, false);
    mh.back() = '7';
    bigint m = big(mh), g = big(random_hex(rng, 4000, false));
    bigint x = big(random_hex(rng, 4096, false));
    bigint_mod(x, m, x);
    bigint a, b, slow;
    bigint_init_many(&a, &b, &slow, nullptr);
    ASSERT_EQ(bigint_exptmod(g, x, m, a), bigint_ok);
    ASSERT_EQ(bigint_exptmod_fixed(g, x, m, b), bigint_ok);
    EXPECT_EQ(hex(a), hex(b));
    auto py = python_lines(
        "import sys\nf=sys.stdin.read().split()\n"
        "print('%X' % pow(int(f[0],16), int(f[1],16), int(f[2],16)))\n",
        hex(g) + " " + hex(x) + " " + mh);
    ASSERT_EQ(py.size(), 1u);
    EXPECT_EQ(hex(a), py[0]);
    // The even modulus m + 1 goes through Barrett.
    bigint even;
    bigint_init(even);
    bigint_add_digit(m, 1, even);
    ASSERT_EQ(bigint_exptmod(g, x, even, a), bigint_ok);
    py = python_lines(
        "import sys\nf=sys.stdin.read().split()\n"
        "print('%X' % pow(int(f[0],16), int(f[1],16), int(f[2],16)))\n",
        hex(g) + " " + hex(x) + " " + hex(even));
    ASSERT_EQ(py.size(), 1u);
    EXPECT_EQ(hex(a), py[0]);
    ASSERT_EQ(bigint_invmod(g, m, a), bigint_ok);
    ASSERT_EQ(bigint_mulmod(a, g, m, b), bigint_ok);
    EXPECT_EQ(hex(b), "1");
  }
}

TEST(Bigint, TextAndByteFormsRoundTrip) {
  std::mt19937_64 rng(77);
  for (int radix = 2; radix <= 64; radix++) {
    bigint a = big(random_hex(rng, 1 + int(rng() % 2000), radix % 2));
    std::string text(size_t(bigint_text_size(a, radix)), '\0');
    ASSERT_EQ(bigint_to_text(a, text.data(), radix), bigint_ok);
    EXPECT_EQ(strlen(text.c_str()) + 1, text.size()) << radix;
    bigint back;
    bigint_init(back);
    ASSERT_EQ(bigint_from_text(back, str(text.c_str()), radix), bigint_ok);
    EXPECT_EQ(hex(back), hex(a)) << "radix " << radix;
  }
  // Text forms against Python for a few radixes.
  bigint a = big(random_hex(rng, 700, false));
  auto py = python_lines(
      "import "
      "sys\nA='0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+/"
      "'\n"
      "v=int(sys.stdin.read(),16)\n"
      "for r in (2,3,10,36,37,64):\n"
      "  s='';x=v\n  while x: s=A[x%r]+s; x//=r\n  print(s)\n",
      hex(a));
  ASSERT_EQ(py.size(), 6u);
  int radixes[] = {2, 3, 10, 36, 37, 64};
  for (int i = 0; i < 6; i++) {
    std::string text(size_t(bigint_text_size(a, radixes[i])), '\0');
    bigint_to_text(a, text.data(), radixes[i]);
    EXPECT_EQ(std::string(text.c_str()), py[size_t(i)]) << radixes[i];
  }
  for (int n = 1; n <= 600; n += 37) {
    std::string bytes;
    for (int i = 0; i < n; i++) bytes += char(rng());
    bytes[0] = char(bytes[0] | 1);
    bigint b;
    bigint_init(b);
    ASSERT_EQ(bigint_from_bytes(b, (const unsigned char*)bytes.data(), n),
              bigint_ok);
    str out = bigint_to_byte_str(b);
    EXPECT_EQ(std::string((const char*)out.data(), size_t(out.length())), bytes)
        << n;
  }
}

// Every operation with its destination equal to one of its operands.
TEST(Bigint, DestinationMayBeAnOperand) {
  const bigint a0 = big("-1F2E3D4C5B6A79881726354453627181"),
               b0 = big("ABCDEF0123456789ABCDEF"),
               m0 = big("F123456789ABCDEF1");
  using op2 = std::function<int(const bigint&, const bigint&, bigint&)>;
  struct c {
    const char* name;
    op2 f;
  } ops[] = {
      {"add", bigint_add},
      {"sub", bigint_sub},
      {"mul", bigint_mul},
      {"mod", [](const bigint& a, const bigint& b,
                 bigint& c) { return bigint_mod(a, b, c); }},
      {"mulmod", [&](const bigint& a, const bigint& b,
                     bigint& c) { return bigint_mulmod(a, b, m0, c); }},
      {"addmod", [&](const bigint& a, const bigint& b,
                     bigint& c) { return bigint_addmod(a, b, m0, c); }},
      {"exptmod", [&](const bigint& a, const bigint& b,
                      bigint& c) { return bigint_exptmod(a, b, m0, c); }},
      {"invmod", [](const bigint& a, const bigint& b,
                    bigint& c) { return bigint_invmod(b, a, c); }},
      {"quotient", [](const bigint& a, const bigint& b,
                      bigint& c) { return bigint_divmod(a, b, &c, nullptr); }},
      {"remainder", [](const bigint& a, const bigint& b,
                       bigint& c) { return bigint_divmod(a, b, nullptr, &c); }},
  };
  for (auto& k : ops) {
    bigint a = a0, b = b0, expect;
    bigint_init(expect);
    bigint pa = a0;
    pa.sign = k.name == std::string("invmod") ? 0 : a0.sign;
    a = pa;
    ASSERT_EQ(k.f(a, b, expect), bigint_ok) << k.name;
    bigint x = pa, y = b0;
    ASSERT_EQ(k.f(x, y, x), bigint_ok) << k.name;
    EXPECT_EQ(hex(x), hex(expect)) << k.name << " as first operand";
    x = pa;
    y = b0;
    ASSERT_EQ(k.f(x, y, y), bigint_ok) << k.name;
    EXPECT_EQ(hex(y), hex(expect)) << k.name << " as second operand";
  }
  bigint a = a0, expect;
  bigint_init(expect);
  bigint_sqr(a0, expect);
  bigint_sqr(a, a);
  EXPECT_EQ(hex(a), hex(expect));
  a = a0;
  bigint_mul(a0, a0, expect);
  bigint_mul(a, a, a);
  EXPECT_EQ(hex(a), hex(expect));
  bigint q = a0, r = b0;
  bigint_divmod(a0, b0, &expect, nullptr);
  bigint_divmod(q, r, &q, &r);
  EXPECT_EQ(hex(q), hex(expect));
  a = a0;
  bigint_mul_2exp(a0, 45, expect);
  bigint_mul_2exp(a, 45, a);
  EXPECT_EQ(hex(a), hex(expect));
  bigint low;
  bigint_init(low);
  a = a0;
  bigint expect_low;
  bigint_init(expect_low);
  bigint_div_2exp(a0, 45, expect, &expect_low);
  bigint_div_2exp(a, 45, a, &low);
  EXPECT_EQ(hex(a), hex(expect));
  EXPECT_EQ(hex(low), hex(expect_low));
  a = a0;
  bigint_div_2exp(a, 45, low, &a);
  EXPECT_EQ(hex(a), hex(expect_low));
  EXPECT_EQ(hex(low), hex(expect));
}

// Results past the capacity fail with err_capacity, leave the destination
// unchanged and write nothing beyond it.
TEST(Bigint, CapacityIsReportedNotOverrun) {
  struct guarded {
    bigint c;
    unsigned char canary[64];
  };
  bigint full, half, m;
  bigint_init_many(&full, &half, &m, nullptr);
  bigint_2exp(full, 31 * bigint_capacity - 1);
  bigint_2exp(half, 31 * (bigint_capacity / 2) + 5);
  bigint_2exp(m, 31 * 140);
  bigint_add_digit(m, 1, m);
  auto check = [&](const char* name, std::function<int(bigint&)> f) {
    guarded g;
    memset(g.canary, 0xA5, sizeof g.canary);
    g.c = big("5A5A");
    EXPECT_EQ(f(g.c), bigint_err_capacity) << name;
    EXPECT_EQ(hex(g.c), "5A5A") << name;
    for (unsigned char ch : g.canary) ASSERT_EQ(ch, 0xA5) << name;
  };
  check("add", [&](bigint& c) { return bigint_add(full, full, c); });
  check("mul", [&](bigint& c) { return bigint_mul(half, half, c); });
  check("sqr", [&](bigint& c) { return bigint_sqr(half, c); });
  check("mul_2exp", [&](bigint& c) { return bigint_mul_2exp(full, 1, c); });
  check("mul_digit", [&](bigint& c) { return bigint_mul_digit(full, 2, c); });
  check("exptmod 140 digits",
        [&](bigint& c) { return bigint_exptmod(half, half, m, c); });
  check("exptmod_fixed 140 digits",
        [&](bigint& c) { return bigint_exptmod_fixed(half, half, m, c); });
  check("2exp", [&](bigint& c) { return bigint_2exp(c, 31 * 300); });
  std::string big_text(100000, '7');
  check("from_text", [&](bigint& c) {
    return bigint_from_text(c, str(big_text.c_str()), 10);
  });
  std::string mb(1 << 20, '\x01');
  check("from_bytes", [&](bigint& c) {
    return bigint_from_bytes(c, (const unsigned char*)mb.data(),
                             int(mb.size()));
  });
  bigint z = big("77");
  EXPECT_EQ(bigint_from_bytes(z, nullptr, 0), bigint_ok);
  EXPECT_EQ(hex(z), "0");
}

}  // namespace
