// The system's deflate compressor (RFC 1951) in zlib framing (RFC 1950):
// HTTP reply bodies sent with "Content-Encoding: deflate" and the image data
// of the PNG writer.
//
// The output is always one block with the fixed Huffman codes, closed by an
// empty stored block marked last; repeated strings are found with hash
// chains over a 32 KiB window and one step of lazy matching. Compression
// never fails.
//
// Ownership and threads: both functions keep their compressor state on the
// heap for the length of the call and share only constant tables; any thread
// may call them at the same time.
#pragma once

#include <vector>

class str;

// A complete zlib stream of the data, Adler-32 trailer included; empty data
// gives an empty result.
str zlib_compress(const str& data);

// One zlib stream of the pieces in order, without the Adler-32 trailer,
// which the caller appends (big-endian) itself. An empty sequence gives an
// empty result.
str zlib_compress_png(const std::vector<str>& pieces);
