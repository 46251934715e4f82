// libFuzzer target: query strings and the AJAX argument form. Keys come out
// lower-case and values trimmed for parse_query_string; the AJAX form keeps
// both; decoding never lengthens.
#include "foundation/form_data.h"
#include "fuzz_check.h"
#include "web/request_decoding.h"

namespace {

bool is_lws(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  str text(data, int(size));
  std::map<str, str> args;
  parse_query_string(text, args);
  for (auto& [k, v] : args) {
    fuzz_check(!k.empty(), "no empty name");
    for (int i = 0; i < k.length(); ++i)
      fuzz_check(!(k[i] >= 'A' && k[i] <= 'Z'), "names are lower case");
    fuzz_check(v.empty() || (!is_lws(v[0]) && !is_lws(v[v.length() - 1])),
               "values are trimmed");
    fuzz_check(v.length() <= text.length(), "values are pieces of the text");
  }
  std::map<str, str> ajax;
  parse_ajax_arguments(text, ajax);
  for (auto& [k, v] : ajax) {
    fuzz_check(!k.empty() && text.find(k) >= 0, "names are pieces of the text");
    fuzz_check(!k.contains('&') && !k.contains('='), "names end at & and =");
  }
  fuzz_check(decode_form_data(text).length() <= text.length(),
             "form decoding never lengthens");
  return 0;
}
