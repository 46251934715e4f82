// IP address texts and classes.
//
// The system holds an IP address as a raw str of 4 bytes (IPv4) or 16 bytes
// (IPv6) in network order; an empty str means no address, and the text
// conversions treat every other length like an empty one. All functions are
// pure and never fail: what they cannot read they zero, as each one says.
#pragma once

#include "foundation/str.h"

// True for a dotted IPv4 address: fields 0 to 3 cut at "." (runs of dots
// count as one, leading dots are skipped) are each a number from 0 to 255 and
// there is no field 4.
bool is_ipv4_text(const str& text);

// True when fields 0 to 3, cut as above, are non-empty runs of the digits
// 0-9; values and further fields are not examined.
bool looks_like_ipv4_text(const str& text);

// The four numbers in decimal joined by "." (a minus sign for negatives).
str ipv4_text(int a, int b, int c, int d);

// Raw address of a text, with or without brackets. A text whose first ":"
// or "." is a ":" is IPv6, anything else IPv4:
// - IPv4: 4 bytes, the low 8 bits of the number read from each of fields 0
//   to 3 (a missing or non-numeric field reads 0, and reading stops at a
//   ":", so "1.2.3.4:5060" gives 1.2.3.4 and a host name 0.0.0.0).
// - IPv6: each group keeps its last four characters, read as hex digits
//   (anything else counts as 0); "::" is widened to 16 bytes. More than eight
//   groups give a longer result, which the text functions treat as empty.
str ip_from_text(const str& text);

// "%d.%d.%d.%d" for 4 bytes; ipv6_to_text for 16 bytes, in "[...]" when
// brackets is non-zero; "0.0.0.0" for any other length.
str ip_to_text(const str& address, int brackets);

// IPv6 text of 16 raw bytes: the longest run of zero groups (a single zero
// group counts; the first of equal runs wins) is written as "::". Addresses
// of the IPv4-mapped range are written in hex groups like any other.
str ipv6_to_text(const str& address);

// Each pair of bytes as lower-case hex without leading zeros (at least one
// digit), the groups joined by ":".
str ipv6_groups_text(const str& bytes);

// Address classes of a dotted IPv4 address a.b.c.d.
// Private: 10/8, 172.16/12, 192.168/16, 169.254/16, 0.0.0.0, 255.255.255.255.
bool is_private_ipv4(int a, int b, int c, int d);
// Public: everything but 10/8, 172.16/12, 192.168/16, 0.0.0.0,
// 255.255.255.255 and 127.0.0.1 (other 127/8 and 169.254/16 count as public).
bool is_public_ipv4(int a, int b, int c, int d);
// 169.254.x.x.
bool is_link_local_ipv4(int a, int b);
// The tests above on bytes 0 to 3 of a raw address (bytes past its end are 0).
bool is_private_address(const str& address);
bool is_public_address(const str& address);
