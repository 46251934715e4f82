#include "foundation/regex.h"

#include <cstring>
#include <string>

#include "foundation/log.h"

namespace {

constexpr int regex_unbounded = 2147483647;

// Deepest nesting of matching calls (groups inside groups, trials of the rest
// of the pattern inside trials) before the call gives up.
constexpr int regex_depth_limit = 1000;

// A read-only run of pattern bytes; reading past either end gives 0.
struct bytes {
  const unsigned char* p = nullptr;
  int n = 0;
  unsigned char operator[](int i) const { return i >= 0 && i < n ? p[i] : 0; }
  bytes from(int i) const { return {p + i, n - i}; }
  bytes left(int i) const { return {p, i}; }
};

// The capture record of one search. Slots hold their texts as offsets into
// the subject (length -1: never set) and become strings only at the end.
struct regex_captures {
  int start[10];
  int len[10];
  int counter = 0;
  regex_captures() {
    for (int i = 0; i < 10; i++) {
      start[i] = 0;
      len[i] = -1;
    }
  }
};

// The cells of a subject of n bytes are numbered 0 to n + 1: cell 0 is the
// start cell, cells 1 to n carry the bytes, cell n + 1 is the end cell. A run
// of cells is a first cell and a count; a count of 0 is no match.
struct matcher {
  const unsigned char* subject;
  int n;
  bool fold;
  regex_captures* caps;
  bool any_bar = true;  // false: no "|" anywhere in the pattern
  long steps = 0;
  long limit = regex_step_limit;
  int depth = 0;
  bool aborted = false;

  int cells() const { return n + 2; }
  bool ordinary(int c) const { return c >= 1 && c <= n; }
  unsigned char byte(int c) const { return subject[c - 1]; }
  // First byte and length of the text of a run.
  void text_of(int first, int count, int& start, int& len) const {
    int a = first < 1 ? 1 : first;
    int b = first + count > n + 1 ? n + 1 : first + count;
    start = a - 1;
    len = b > a ? b - a : 0;
  }
  bool charge() {
    if (++steps > limit) aborted = true;
    return !aborted;
  }

  int alternatives(int cur, bytes pattern);
  int sequence(int cur, bytes pattern);
  int one(int cur, bytes atom);
};

// Length of the atom at the front of p; 0 for an unclosed "[" or "(".
int regex_next_atom(bytes p) {
  if (p.n <= 0) return 0;
  if (p[0] == '[') {
    for (int i = p[1] == '^' ? 3 : 2; i < p.n; i++)
      if (p[i] == ']') return i + 1;
    return 0;
  }
  if (p[0] == '(') {
    int depth = 1;
    int i = 1;
    while (i < p.n) {
      unsigned char c = p[i];
      if (c == '[') {
        int a = regex_next_atom(p.from(i));
        if (a == 0) return 0;
        i += a;
        continue;
      }
      if (c == '(') depth++;
      if (c == ')' && --depth == 0) return i + 1;
      i++;
    }
    return 0;
  }
  if (p[0] == '\\') return p.n >= 2 ? 2 : 1;
  return 1;
}

// Length of the quantifier at the front of p (0 when there is none).
int regex_next_quantifier(bytes p) {
  unsigned char c = p[0];
  if (c == '*' || c == '+' || c == '?') return 1;
  if (c == '{') {
    for (int i = 1; i < p.n; i++)
      if (p[i] == '}') return i + 1;
  }
  return 0;
}

// Field n of text with separator ",", by the rules of str::field: leading
// separators skipped, a run separates like one, the piece also ends at CR or
// LF.
bytes bound_field(bytes t, int n) {
  int i = 0;
  while (i < t.n && t[i] == ',') i++;
  if (i >= t.n) return {};
  for (int k = 0; k < n; k++) {
    while (i < t.n && t[i] != ',') i++;
    while (i < t.n && t[i] == ',') i++;
    if (i >= t.n) return {};
  }
  int e = i;
  while (e < t.n && t[e] != ',' && t[e] != '\r' && t[e] != '\n') e++;
  return {t.p + i, e - i};
}

// Decimal value by the rules of str::to_int (blanks, "+", "-", digits, 32-bit
// wrap).
int bound_value(bytes t) {
  int i = 0;
  while (t[i] == ' ' || t[i] == '\t') i++;
  if (t[i] == '+') i++;
  bool negative = false;
  if (t[i] == '-') {
    negative = true;
    i++;
  }
  unsigned v = 0;
  while (i < t.n && t[i] >= '0' && t[i] <= '9') v = v * 10 + (t[i++] - '0');
  return static_cast<int>(negative ? 0u - v : v);
}

void regex_quantifier_bounds(bytes q, int& lo, int& hi) {
  lo = hi = 1;
  if (q.n == 1 && q[0] == '+') {
    hi = regex_unbounded;
  } else if (q.n == 1 && q[0] == '*') {
    lo = 0;
    hi = regex_unbounded;
  } else if (q.n == 1 && q[0] == '?') {
    lo = 0;
  } else if (q.n >= 2 && q[0] == '{' && q[q.n - 1] == '}') {
    bytes inner{q.p + 1, q.n - 2};
    lo = bound_value(bound_field(inner, 0));
    if (inner.n > 0 && inner[inner.n - 1] == ',') {
      hi = regex_unbounded;
    } else {
      hi = bound_value(bound_field(inner, 1));
      if (hi < 1) hi = lo;
    }
  }
}

unsigned char regex_fold_case(unsigned char b, bool fold) {
  return fold && b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b;
}

bool regex_class_contains(unsigned char b, bytes inner, bool fold) {
  bool negated = false;
  if (inner.n > 0 && inner[0] == '^') {
    negated = true;
    inner = inner.from(1);
  }
  // Resolve escapes first, so that "\-" is a plain "-" that can still form a
  // range.
  unsigned char local[128];
  std::string heap;
  unsigned char* r = local;
  if (inner.n > static_cast<int>(sizeof local)) {
    heap.resize(inner.n);
    r = reinterpret_cast<unsigned char*>(heap.data());
  }
  int len = 0;
  for (int i = 0; i < inner.n; i++) {
    if (inner[i] == '\\') {
      r[len++] = inner[i + 1];
      i++;
    } else {
      r[len++] = inner[i];
    }
  }
  signed char fb = static_cast<signed char>(regex_fold_case(b, fold));
  bool member = false;
  for (int k = 0; k < len && !member;) {
    if (k < len - 2 && r[k + 1] == '-') {
      signed char lo = static_cast<signed char>(regex_fold_case(r[k], fold));
      signed char hi =
          static_cast<signed char>(regex_fold_case(r[k + 2], fold));
      member = lo <= fb && fb <= hi;
      k += 3;
    } else {
      member = static_cast<signed char>(regex_fold_case(r[k], fold)) == fb;
      k += 1;
    }
  }
  return member != negated;
}

// One occurrence of an atom at cell cur: the number of cells consumed, 0 when
// it does not match.
int matcher::one(int cur, bytes atom) {
  if (!charge()) return 0;
  unsigned char c = atom[0];
  switch (c) {
    case '[':
      return ordinary(cur) && regex_class_contains(
                                  byte(cur), {atom.p + 1, atom.n - 2}, fold)
                 ? 1
                 : 0;
    case '(': {
      int number = caps->counter;
      caps->counter = number + 1;
      int r = alternatives(cur, {atom.p + 1, atom.n - 2});
      if (r == 0) {
        caps->counter = number;
        return 0;
      }
      if (number >= 0 && number <= 9)
        text_of(cur, r, caps->start[number], caps->len[number]);
      return r;
    }
    case '\\': return ordinary(cur) && byte(cur) == atom[1] ? 1 : 0;
    case '.': return ordinary(cur) ? 1 : 0;
    case '^': return cur == 0 ? 1 : 0;
    case '$': return cur == n + 1 ? 1 : 0;
    default: return ordinary(cur) && byte(cur) == c ? 1 : 0;
  }
}

int matcher::sequence(int cur0, bytes p) {
  int cur = cur0;
  while (p.n > 0) {
    int a = regex_next_atom(p);
    if (a == 0) return 0;
    bytes atom = p.left(a);
    p = p.from(a);
    int q = regex_next_quantifier(p);
    int lo, hi;
    regex_quantifier_bounds(p.left(q), lo, hi);
    p = p.from(q);
    int count = 0;
    while (cur < cells()) {
      if (count >= hi) break;
      // Lazy before more pattern: stop as soon as the rest matches. A trial
      // of an empty rest consumes nothing, so the end of a pattern is greedy.
      if (count >= lo && p.n > 0) {
        int t = alternatives(cur, p);
        if (aborted) return 0;
        if (t > 0) break;
      }
      int r = one(cur, atom);
      if (aborted) return 0;
      if (r == 0) break;
      count++;
      cur += r;
    }
    if (count < lo) return 0;
  }
  return cur - cur0;
}

int matcher::alternatives(int cur, bytes p) {
  if (!charge()) return 0;
  if (depth >= regex_depth_limit) {
    aborted = true;
    return 0;
  }
  depth++;
  int result = 0;
  for (;;) {
    if (p.n <= 0 || !any_bar || !memchr(p.p, '|', p.n)) {
      result = sequence(cur, p);
      break;
    }
    int bar = -1;
    bool broken = false;
    for (int i = 0; i < p.n;) {
      if (p[i] == '|') {
        bar = i;
        break;
      }
      int a = regex_next_atom(p.from(i));
      if (a == 0) {
        broken = true;
        break;
      }
      i += a;
      i += regex_next_quantifier(p.from(i));
    }
    if (broken) break;
    if (bar < 0) {
      result = sequence(cur, p);
      break;
    }
    result = alternatives(cur, p.left(bar));
    if (result > 0 || aborted) break;
    p = p.from(bar + 1);
  }
  depth--;
  return aborted ? 0 : result;
}

void log_work_limit(const str& pattern) {
  if (log_enabled(log_general, 2))
    log_write(log_general, 2,
              str::format("Regular expression %s: work limit reached, no match",
                          &pattern),
              str::null);
}

bool is_plain_pattern_byte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '/';
}

// Searches every start position; fills caps and returns true with the first
// non-empty match in start/len.
bool search(matcher& m, bytes pattern, const str& shown, int& start, int& len,
            bool quiet = false) {
  m.any_bar = pattern.n > 0 && memchr(pattern.p, '|', pattern.n) != nullptr;
  // A pattern that must begin at the start cell ("^" without a quantifier and
  // no alternatives) fails at every later position without side effects.
  int last = m.cells();
  if (!m.any_bar && pattern[0] == '^' &&
      regex_next_quantifier(pattern.from(1)) == 0)
    last = 1;
  for (int pos = 0; pos < last; pos++) {
    m.caps->counter = 1;
    int r = m.alternatives(pos, pattern);
    if (m.aborted) {
      if (!quiet) log_work_limit(shown);
      return false;
    }
    if (r > 0) {
      m.text_of(pos, r, start, len);
      if (len > 0) return true;
    }
  }
  return false;
}

bytes bytes_of(const str& s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.length()};
}

}  // namespace

str regex_match(const str& text, const str& pattern, bool case_insensitive) {
  regex_captures caps;
  bytes t = bytes_of(text);
  matcher m{t.p, t.n, case_insensitive, &caps};
  int start, len;
  if (!search(m, bytes_of(pattern), pattern, start, len)) return str::null;
  return text.substr(start, len);
}

str regex_substitute(const str& subject, const str& rule) {
  static const regex_variables none;
  return regex_substitute_with(subject, rule, none);
}

str regex_substitute_with(const str& subject, const str& rule,
                          const regex_variables& variables) {
  long steps = 0;
  return regex_substitute_counted(subject, rule, variables, regex_step_limit,
                                  false, steps);
}

str regex_substitute_counted(const str& subject, const str& rule,
                             const regex_variables& variables, long limit,
                             bool quiet, long& steps) {
  steps = 0;
  if (rule.empty()) return str::null;
  str delimiter(static_cast<char>(rule[0]), 1);
  str pattern = rule.word(0, delimiter);
  str replacement = rule.word(1, delimiter);
  str flags = rule.word(2, delimiter);
  if (replacement.empty()) {
    pattern = rule;
    flags = str::null;
  }
  if (pattern.empty()) return str::null;
  bool fold = flags.contains('i');

  // Quick rejection: the literal prefix before the first special byte must
  // occur.
  for (int i = 0; i < pattern.length(); i++) {
    if (is_plain_pattern_byte(pattern[i])) continue;
    if (i > 0 && subject.find(pattern.left(i)) < 0) return str::null;
    break;
  }

  regex_captures caps;
  bytes t = bytes_of(subject);
  matcher m{t.p, t.n, fold, &caps};
  m.limit = limit;
  int start, len;
  bool found = search(m, bytes_of(pattern), pattern, start, len, quiet);
  steps = m.steps;
  if (!found) return str::null;
  caps.start[0] = start;
  caps.len[0] = len;
  if (replacement.empty()) return subject.substr(start, len);

  str result;
  int n = replacement.length();
  for (int i = 0; i < n; i++) {
    unsigned char c = replacement[i];
    if (c != '\\') {
      result += static_cast<char>(c);
      continue;
    }
    i++;
    c = replacement[i];  // 0 past the end
    if (c >= '1' && c <= '9') {
      int slot = c - '0';
      if (caps.len[slot] > 0)
        result += subject.substr(caps.start[slot], caps.len[slot]);
      continue;
    }
    auto it = variables.find(c);
    if (it != variables.end())
      result += it->second;
    else if (i < n)
      result += static_cast<char>(c);
    else
      result += '\\';  // a backslash at the very end stays itself
  }
  return result;
}

str enum_domain(const str& number, const str& suffix) {
  std::string digits;
  for (int i = 0; i < number.length(); i++) {
    unsigned char c = number[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return str::null;
    if (c >= '0' && c <= '9') digits += static_cast<char>(c);
  }
  str result;
  for (int i = static_cast<int>(digits.size()) - 1; i >= 0; i--) {
    result += digits[i];
    result += '.';
  }
  result += suffix;
  return result;
}
