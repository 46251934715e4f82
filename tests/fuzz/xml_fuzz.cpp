// libFuzzer target: the XML reader. Elements pop off a text piece by piece
// until nothing is left; documents, attributes and contents read; escaping
// and unescaping give any text back.
#include "foundation/xml.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  str text(data, int(size));
  for (bool skip_prolog : {true, false}) {
    xml_element doc(text, skip_prolog);
    doc.content();
    for (const str& a : doc.attributes()) doc.attribute(a.field(0, '='));
    str a, b;
    doc.child_content(str("a"), a, str("b"), b);
    doc.child_raw_content(str("a"), a);
  }
  // Each piece is the front of what is left, never empty.
  str rest = text;
  int taken = 0;
  while (!rest.empty()) {
    int before = rest.length();
    str piece = xml_pop_element(rest);
    fuzz_check(piece.length() > 0 && piece.length() + rest.length() == before,
               "a popped piece and the rest make the text");
    xml_element e(piece, false);
    e.content();
    taken += piece.length();
  }
  fuzz_check(taken == text.length(), "the pieces make the text");
  fuzz_check(xml_unescape(text).length() <= text.length(),
             "decoding never lengthens");
  fuzz_check(xml_unescape(xml_escape(text)) == text, "unescape undoes escape");
  xml_unquote_attr(text);
  // Any text as the content of an element reads back from its document.
  xml_element built(str("v"), text);
  xml_element back(built.to_string(true), true);
  fuzz_check(back.name() == str("v") && back.content() == text,
             "an element's content reads back");
  return 0;
}
