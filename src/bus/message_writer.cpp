/*
 * Builds one element as text in out_: the constructor opens it, the chained calls append children
 * in call order, and finish() closes it.
 */
#include "bus/message_writer.h"

#include "bus/envelope.h"
#include "foundation/xml.h"

// name_ keeps the pointer, not a copy, so the characters must stay alive until finish() has run.
soap_writer::soap_writer(const char* name) : name_(name) {
  out_ += "<qmx:";
  out_ += name;
  out_ += ">";
}

void soap_child(str& out, const char* name, const str& value) {
  out += "<";
  out += name;
  out += ">";
  out += value;
  out += "</";
  out += name;
  out += ">";
}

soap_writer& soap_writer::raw(const char* name, const str& value) {
  soap_child(out_, name, value);
  return *this;
}

soap_writer& soap_writer::text(const char* name, const str& value) {
  return raw(name, xml_escape(value));
}

soap_writer& soap_writer::text_if(const char* name, const str& value) {
  if (!value.empty()) text(name, value);
  return *this;
}

soap_writer& soap_writer::true_if(const char* name, bool flag) {
  if (flag) raw(name, bool_text(true));
  return *this;
}

soap_writer& soap_writer::flag(const char* name, bool value) {
  return raw(name, bool_text(value));
}

// Call it once, after the last child: each call appends the closing tag to out_ again.
str soap_writer::finish() {
  out_ += "</qmx:";
  out_ += name_;
  out_ += ">";
  return out_;
}
