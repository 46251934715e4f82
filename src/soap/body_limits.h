// Checks on a SOAP body made before it is read as XML.
#pragma once

#include "foundation/str.h"

// The deepest element nesting a SOAP body may have.
constexpr int soap_max_depth = 64;

enum class soap_body_fault { none, doctype, too_deep };

// Scans the text once: doctype when it holds "<!DOCTYPE" or "<!ENTITY" (any
// case) anywhere, too_deep when start tags nest deeper than soap_max_depth
// (comments, processing instructions, CDATA and empty-element tags open no
// level). Linear in the length; pure.
soap_body_fault soap_body_check(const str& body);
