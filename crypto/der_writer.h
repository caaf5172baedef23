// Writing ASN.1 DER (X.690): the small set of element builders that
// certificate signing requests and the system's own certificates and key
// files are assembled from, inside out: each call wraps finished content
// bytes into one element.
//
// Pure functions on the caller's strings; any thread may call them.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// One element: the tag byte, the length (short form below 128, then 0x81
// and one byte, then 0x82 and two bytes) and the content. Contents of more
// than 65535 bytes are refused with an empty result: nothing the system
// writes comes near that, and a wrong length would corrupt the whole value.
str der_tlv(uint32_t tag, const str& content);
// An INTEGER of a non-negative big-endian magnitude: leading zero bytes are
// dropped, and one zero byte goes in front when the top bit is set; zero is
// the single byte 00.
str der_unsigned_integer(const str& magnitude);
// A BIT STRING without unused bits.
str der_bits(const str& bytes);
// UTCTime for the years 1950 to 2049, GeneralizedTime from 2050 (RFC 5280,
// 4.1.2.5), seconds since 1970 UTC.
str der_time(int64_t seconds);
