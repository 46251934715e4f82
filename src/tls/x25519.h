// X25519 Diffie-Hellman (RFC 7748) with a constant-time Montgomery ladder.
// Pure functions; no lock.
#pragma once

#include "foundation/str.h"

// The 32-byte u-coordinate of scalar (32 bytes, clamped here) times the
// point u (32 bytes, top bit ignored). False when the result is all zero
// (a point of small order) or an input has the wrong length; out is then
// cleared.
bool x25519(const str& scalar, const str& u, str& out);
// The public value of a private scalar: scalar times the base point 9.
str x25519_public(const str& scalar);
