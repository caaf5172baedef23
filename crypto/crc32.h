// The two checksums of the zlib world: CRC-32 (ISO-HDLC, as in Ethernet,
// PNG chunks and the STUN FINGERPRINT attribute) and Adler-32 (the trailer
// of a zlib stream, RFC 1950).
//
// Ownership and threads: plain functions over their arguments with constant
// tables; any thread may call them at any time.
#pragma once

#include <cstddef>
#include <cstdint>

class str;

// CRC-32 of the data: reflected polynomial 0xEDB88320, initial value and
// final XOR 0xFFFFFFFF. The empty string gives 0.
uint32_t crc32(const str& data);

// Adler-32 continued over n more bytes; start a new sum with 1.
uint32_t adler32_update(uint32_t adler, const void* bytes, size_t n);
