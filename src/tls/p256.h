// Elliptic-curve Diffie-Hellman over NIST P-256 (secp256r1) for ECDHE:
// points travel uncompressed (04, X, Y; 65 bytes), scalars as 32 bytes
// big-endian. The work on a scalar does not depend on its value: every bit
// costs one doubling and one addition (complete formulas), and the result
// is chosen by mask. Pure functions apart from p256_new_private's use of
// the kernel's generator; no lock.
#pragma once

#include "foundation/str.h"

constexpr int p256_scalar_bytes = 32;
constexpr int p256_point_bytes = 65;

// A fresh private scalar in 1 .. n-1 (n the group order), from
// secret_random_bytes.
str p256_new_private();
// The public point of a private scalar (scalar times the base point),
// 65 bytes; empty when the scalar is not 32 bytes in 1 .. n-1.
str p256_public(const str& scalar);
// The 32-byte X coordinate of scalar times point. False, with out cleared,
// when the scalar is not 32 bytes in 1 .. n-1 or the point is not an
// uncompressed point of the curve (coordinates below p, the curve
// equation holding).
bool p256_shared(const str& scalar, const str& point, str& out);
