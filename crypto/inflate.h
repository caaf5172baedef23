// The system's inflater: decodes deflate data (RFC 1951), with the zlib
// framing of RFC 1950 or raw. Used for the compressed body of the dictionary
// file and PNG image data (zlib_deflate, a whole stream in memory) and for
// WebSocket messages with permessage-deflate (one inflate_stream per
// connection, raw, its window carried from message to message).
//
// Every stream has an output limit set by its owner, so a small input that
// expands without bound (a decompression bomb) stops at the limit. Corrupt
// input, a wrong Adler-32 and a too large output all end the stream with a
// status saying why; they never crash or hang the decoder.
//
// Ownership and threads: an inflate_stream belongs to one caller and is used
// by one thread at a time. The fixed Huffman tables are built once and then
// only read, so streams on different threads do not interact.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class str;

enum inflate_status : uint8_t {
  inflate_running,       // decoding goes on with the next input
  inflate_finished,      // the last block (and, framed, a matching Adler-32) was read
  inflate_corrupt,       // not a valid deflate or zlib stream
  inflate_bad_checksum,  // the Adler-32 trailer does not match the output
  inflate_too_large,     // the output would pass the owner's limit
  inflate_truncated,     // zlib_deflate only: the input ended inside the stream
};

// A short lower-case text for log lines, e.g. "corrupt".
const char* inflate_status_name(inflate_status status);

class inflate_stream {
 public:
  // A zlib-framed stream whose output may total output_limit bytes.
  explicit inflate_stream(uint64_t output_limit);
  ~inflate_stream();
  inflate_stream(const inflate_stream&) = delete;
  inflate_stream& operator=(const inflate_stream&) = delete;

  // Starts a new raw deflate stream (no zlib header or Adler-32) at a block
  // header, with the output limit counted afresh. The window carries over,
  // so the new stream may refer back into the bytes of earlier ones; after a
  // failure it is emptied, as it may lack the failed call's bytes.
  void reset_raw();

  // Decodes as far as the piece and the bits left from earlier calls allow
  // and returns the bytes produced by this call. Running out of input is no
  // failure: decoding resumes with the next piece. A failure returns the
  // empty string, discards this call's output and ends the stream (see
  // status); so does every later call until reset_raw. Input after the end
  // of the stream is ignored.
  str inflate(const str& piece);

  inflate_status status() const { return status_; }
  bool failed() const { return status_ > inflate_finished; }

 private:
  friend inflate_status zlib_deflate(const str& compressed, std::vector<str>& pieces,
                                     uint64_t output_limit);
  str inflate_bytes(const unsigned char* in, size_t n);
  bool run(const unsigned char*& in, const unsigned char* in_end);
  bool decode_fast(const unsigned char*& in, const unsigned char* in_end);
  bool step(const unsigned char*& in, const unsigned char* in_end);
  bool fail(inflate_status why);
  bool end_block();
  bool room_for(size_t n);
  bool copy_match(uint32_t length, uint32_t distance);
  bool read_stored(const unsigned char*& in, const unsigned char* in_end);
  bool check_trailer();
  bool build_dynamic_tables();
  void keep_in_window();

  uint64_t limit_;     // output bytes allowed per stream
  uint64_t produced_;  // output bytes of earlier calls of this stream
  uint64_t bits_;      // reservoir, the oldest bit lowest
  uint32_t bit_count_;
  uint8_t state_;
  inflate_status status_;
  bool raw_;
  bool last_block_;  // the block being decoded is the last one
  const uint32_t* literal_table_;
  const uint32_t* distance_table_;
  uint32_t literal_root_;  // index bits of the root tables
  uint32_t distance_root_;
  std::vector<uint32_t> dynamic_literal_;  // the tables of a dynamic block
  std::vector<uint32_t> dynamic_distance_;
  std::vector<uint32_t> code_length_table_;
  uint32_t code_length_root_;
  uint32_t symbol_;  // length symbol, then distance symbol, in progress
  uint32_t length_;  // match length in progress
  uint32_t stored_left_;
  uint32_t hlit_, hdist_, hclen_;
  uint32_t lengths_read_;
  uint32_t repeat_bits_, repeat_base_, repeat_value_;
  uint8_t code_length_lengths_[19];
  uint8_t lengths_[320];  // literal/length then distance code lengths
  uint32_t adler_;
  size_t adler_done_;               // output bytes of this call already in adler_
  std::vector<unsigned char> out_;  // this call's output; its size is the capacity
  size_t out_len_;
  size_t room_;           // output bytes this call may produce
  uint32_t window_pos_;   // where the next output byte goes in window_
  uint32_t window_fill_;  // valid bytes in window_ (up to its size)
  unsigned char window_[32768];
};

// Inflates a whole zlib stream held in memory, feeding it in pieces of 300
// bytes and appending the output of each piece to pieces (one entry per
// piece, also when it is empty); the data is their concatenation. Returns
// inflate_finished when the stream ended with a matching Adler-32, else why
// it failed; output before a failure stays in the list.
inflate_status zlib_deflate(const str& compressed, std::vector<str>& pieces, uint64_t output_limit);
