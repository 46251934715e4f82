// The SOAP 1.1 envelope of bus messages, also used for the SOAP texts the
// system exchanges with outside programs.
#pragma once

#include "foundation/str.h"

// The envelope's opening tag: "<env:Envelope" with the attributes xmlns:env
// (the SOAP 1.1 envelope namespace) and xmlns:qmx (the bus namespace), each
// after one blank, and ">". The same for every message of both halves.
extern const str soap_envelope_open;

// What every envelope with a message element holds in front of it (the
// opening tag and "<env:Body>") and behind it ("</env:Body>",
// "</env:Envelope>" and CR LF).
extern const str soap_body_front;
extern const str soap_body_back;

// The application's writer: the opening tag, "<env:Body>", the element,
// "</env:Body>", "</env:Envelope>" and CR LF, with nothing in between. An
// empty element still gets both Body tags. Pure; any thread.
str soap_envelope(const str& element);

// The core's writer: the same, but an empty element gives "<env:Body/>" in
// place of the two Body tags. Pure; any thread.
str soap_core_envelope(const str& element);

// "true" or "false".
str bool_text(bool value);
