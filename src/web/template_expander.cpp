#include "web/template_expander.h"

#include "foundation/log.h"
#include "web/http_request.h"
#include "web/session_language.h"
#include "web/ssi_commands.h"
#include "web/template_loops.h"

namespace {

const str tag_ssi("{ssi");
const str tag_lng("{lng");
const str tag_loop("{loop start");
const str tag_loop_end("{loop end");
const str brace_open("{");
const str brace_close("}");
constexpr int ssi_argument_start = 5;    // after "{ssi" and one skipped byte
constexpr int loop_argument_start = 11;  // right after "{loop start"

bool starts_with(const str& text, const str& head) {
  return text.length() >= head.length() && text.left(head.length()) == head;
}

// Bytes from..to (exclusive) of text, trimmed; empty when to <= from.
str argument_text(const str& text, int from, int to) {
  if (to <= from) return str();
  return trim(text.substr(from, to - from), str::lws);
}

// The output cut back to just before its last `mark`, searched backwards
// down to the second byte; emptied when none stands there.
void cut_back(str& output, char mark) {
  for (int i = output.length() - 1; i >= 1; --i) {
    if (output[i] == static_cast<unsigned char>(mark)) {
      output = output.left(i);
      return;
    }
  }
  output = str();
}

// An unterminated tag: the rest copied once, the tag logged.
void copy_unclosed(http_request& request, const str& rest, int at,
                   const str& page) {
  if (request.suppress_depth == 0) request.output += rest;
  if (log_enabled(log_web, 3))
    log_write(log_web, 3,
              str::format("Template %s: tag at byte %d not closed", &page, at),
              str::null);
}

}  // namespace

void expand_template(http_request& request, const str& content,
                     const str& name) {
  str rest = content;
  const int total = content.length();
  while (request.status == 200) {
    int p = rest.find(brace_open);
    if (p < 0) {
      if (request.suppress_depth == 0) request.output += rest;
      return;
    }
    str prefix = rest.left(p);
    str tag = rest.substr(p);
    const int at = total - rest.length() + p;
    bool is_ssi = starts_with(tag, tag_ssi);
    if (is_ssi || starts_with(tag, tag_lng)) {
      int close = tag.find(brace_close);
      if (close < 0) {
        copy_unclosed(request, rest, at, name);
        return;
      }
      str argument = argument_text(tag, ssi_argument_start, close);
      str after = tag.substr(close + 1);
      if (!is_ssi) {
        if (request.suppress_depth == 0) {
          request.output += prefix;
          request.output += translate_for_session(request, name, argument);
        }
        rest = after;
        continue;
      }
      if (request.suppress_depth == 0) request.output += prefix;
      int result = run_ssi_command(request, argument, name);
      if (result == ssi_drop_attribute || result == ssi_bare_attribute) {
        if (after[0] == '"') after = after.substr(1);
        cut_back(request.output, result == ssi_drop_attribute ? ' ' : '=');
      }
      rest = after;
      continue;
    }
    if (starts_with(tag, tag_loop)) {
      int close = tag.find(brace_close);
      int end = close < 0 ? -1 : tag.substr(close + 1).find(tag_loop_end);
      int end_close = -1;
      if (end >= 0) {
        end += close + 1;
        end_close = tag.substr(end).find(brace_close);
        if (end_close >= 0) end_close += end;
      }
      if (end_close < 0) {
        copy_unclosed(request, rest, at, name);
        return;
      }
      if (request.suppress_depth == 0) request.output += prefix;
      run_template_loop(request, argument_text(tag, loop_argument_start, close),
                        tag.substr(close + 1, end - close - 1), name);
      rest = tag.substr(end_close + 1);
      continue;
    }
    if (request.suppress_depth == 0) {
      request.output += prefix;
      request.output += brace_open;
    }
    rest = tag.substr(1);
  }
}
