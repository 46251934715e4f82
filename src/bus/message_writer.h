// Writing one bus message element.
//
//   soap_writer w("SetCodecs");      // <qmx:SetCodecs>
//   w.text("CallID", key);           // escaped
//   w.raw("CodecLock", bool_text(lock));
//   send_to_srv(w.finish());
//
// Children are plain elements in the order written; text() escapes the
// value with xml_escape, raw() writes it as it is (numbers, flags and words
// the writer knows to hold no markup). Pure; any thread.
#pragma once

#include "foundation/str.h"

// Appends "<name>value</name>" to out, the value as it is. Pure.
void soap_child(str& out, const char* name, const str& value);

class soap_writer {
 public:
  // Opens "<qmx:" name ">".
  explicit soap_writer(const char* name);

  soap_writer& text(const char* name, const str& value);
  soap_writer& raw(const char* name, const str& value);
  // The text only when the value is not empty.
  soap_writer& text_if(const char* name, const str& value);
  // "true" only when the flag is set.
  soap_writer& true_if(const char* name, bool flag);
  // "true" or "false".
  soap_writer& flag(const char* name, bool value);

  // Closes the element and gives the whole text.
  str finish();

 private:
  const char* name_;
  str out_;
};
