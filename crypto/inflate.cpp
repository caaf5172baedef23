#include "crypto/inflate.h"

#include <cstring>
#include <memory>

#include "crypto/crc32.h"
#include "crypto/deflate_codes.h"
#include "foundation/profiler.h"
#include "foundation/str.h"

namespace {

constexpr uint32_t window_size = 32768;
constexpr uint32_t window_mask = window_size - 1;
constexpr int32_t largest_output = 0x7FFF0000;  // a str holds at most about 2 GiB
// Copies may write up to this many bytes past their end (see copy_match).
constexpr size_t copy_slack = 8;
// Bits that one literal or one whole match (length code and extra bits,
// distance code and extra bits) can take at most.
constexpr uint32_t longest_step = 15 + 5 + 15 + 13;

enum : uint8_t {
  st_header,
  st_block,
  st_counts,
  st_code_length_lengths,
  st_code_lengths,
  st_repeat,
  st_literal,
  st_length_extra,
  st_distance,
  st_distance_extra,
  st_stored_len,
  st_stored_nlen,
  st_stored_bytes,
  st_trailer,
  st_done,
};

constexpr uint8_t code_length_order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                           11, 4,  12, 3, 13, 2, 14, 1, 15};

// A decoding table entry: bits 0-3 the code's length in bits counted from
// the start of the code (for an entry that no code fills: the bits needed to
// know that), bits 4-5 the kind, bits 6-9 a link's sub-table index bits,
// bits 16-31 the symbol or a link's sub-table offset.
enum : uint32_t { kind_symbol = 0, kind_link = 1, kind_none = 2 };
constexpr uint32_t entry(uint32_t bits, uint32_t kind, uint32_t value, uint32_t sub_bits = 0) {
  return bits | (kind << 4) | (sub_bits << 6) | (value << 16);
}
inline uint32_t entry_bits(uint32_t e) { return e & 15; }
inline uint32_t entry_kind(uint32_t e) { return (e >> 4) & 3; }
inline uint32_t entry_value(uint32_t e) { return e >> 16; }

inline uint32_t lookup(const uint32_t* table, uint32_t root, uint64_t bits) {
  uint32_t e = table[bits & ((1u << root) - 1)];
  if (entry_kind(e) == kind_link) {
    uint32_t sub_bits = (e >> 6) & 15;
    e = table[entry_value(e) + ((bits >> root) & ((1u << sub_bits) - 1))];
  }
  return e;
}

inline uint32_t reverse_bits(uint32_t value, uint32_t count) {
  uint32_t r = 0;
  for (uint32_t i = 0; i < count; i++, value >>= 1) r = (r << 1) | (value & 1);
  return r;
}

// Builds the decoding table of canonical codes with the given lengths (0 to
// 15, 0 for no code): a root table of up to 9 index bits and sub-tables for
// the longer codes. An over-subscribed set is refused; an incomplete one is
// accepted and its unused patterns decode as corrupt.
bool build_table(const uint8_t* lengths, uint32_t n, std::vector<uint32_t>& table, uint32_t& root) {
  uint32_t count[16] = {};
  for (uint32_t i = 0; i < n; i++) count[lengths[i]]++;
  count[0] = 0;
  int32_t left = 1;
  uint32_t longest = 0;
  for (uint32_t len = 1; len <= 15; len++) {
    left = left * 2 - static_cast<int32_t>(count[len]);
    if (left < 0) return false;
    if (count[len]) longest = len;
  }
  root = longest < 9 ? longest : 9;
  const uint32_t root_size = 1u << root;

  uint32_t next_code[16] = {};
  for (uint32_t len = 1, code = 0; len <= 15; len++) {
    code = (code + count[len - 1]) << 1;
    next_code[len] = code;
  }
  uint16_t reversed[320];
  uint8_t sub_longest[512] = {};
  for (uint32_t i = 0; i < n; i++) {
    const uint32_t len = lengths[i];
    if (len == 0) continue;
    reversed[i] = static_cast<uint16_t>(reverse_bits(next_code[len]++, len));
    uint8_t& sub = sub_longest[reversed[i] & (root_size - 1)];
    if (len > root && len > sub) sub = static_cast<uint8_t>(len);
  }

  uint32_t size = root_size;
  for (uint32_t p = 0; p < root_size; p++)
    if (sub_longest[p]) size += 1u << (sub_longest[p] - root);
  table.assign(size, entry(root, kind_none, 0));
  uint32_t offset = root_size;
  for (uint32_t p = 0; p < root_size; p++) {
    if (!sub_longest[p]) continue;
    const uint32_t sub_bits = sub_longest[p] - root;
    table[p] = entry(root, kind_link, offset, sub_bits);
    for (uint32_t k = 0; k < (1u << sub_bits); k++)
      table[offset + k] = entry(sub_longest[p], kind_none, 0);
    offset += 1u << sub_bits;
  }
  for (uint32_t i = 0; i < n; i++) {
    const uint32_t len = lengths[i];
    if (len == 0) continue;
    if (len <= root) {
      for (uint32_t k = reversed[i]; k < root_size; k += 1u << len)
        table[k] = entry(len, kind_symbol, i);
    } else {
      const uint32_t link = table[reversed[i] & (root_size - 1)];
      const uint32_t sub_size = 1u << ((link >> 6) & 15);
      for (uint32_t k = reversed[i] >> root; k < sub_size; k += 1u << (len - root))
        table[entry_value(link) + k] = entry(len, kind_symbol, i);
    }
  }
  return true;
}

struct fixed_tables {
  std::vector<uint32_t> literal, distance;
  uint32_t literal_root = 0, distance_root = 0;
  fixed_tables() {
    uint8_t lengths[288];
    std::memset(lengths, 8, 144);
    std::memset(lengths + 144, 9, 112);
    std::memset(lengths + 256, 7, 24);
    std::memset(lengths + 280, 8, 8);
    build_table(lengths, 288, literal, literal_root);
    std::memset(lengths, 5, 32);
    build_table(lengths, 32, distance, distance_root);
  }
};

const fixed_tables& fixed() {
  static const fixed_tables tables;
  return tables;
}

}  // namespace

const char* inflate_status_name(inflate_status status) {
  switch (status) {
    case inflate_running:
      return "running";
    case inflate_finished:
      return "finished";
    case inflate_corrupt:
      return "corrupt";
    case inflate_bad_checksum:
      return "bad checksum";
    case inflate_too_large:
      return "too large";
    case inflate_truncated:
      return "truncated";
  }
  return "unknown";
}

inflate_stream::inflate_stream(uint64_t output_limit)
    : limit_(output_limit),
      produced_(0),
      bits_(0),
      bit_count_(0),
      state_(st_header),
      status_(inflate_running),
      raw_(false),
      last_block_(false),
      literal_table_(nullptr),
      distance_table_(nullptr),
      literal_root_(0),
      distance_root_(0),
      code_length_root_(0),
      symbol_(0),
      length_(0),
      stored_left_(0),
      hlit_(0),
      hdist_(0),
      hclen_(0),
      lengths_read_(0),
      repeat_bits_(0),
      repeat_base_(0),
      repeat_value_(0),
      code_length_lengths_(),
      lengths_(),
      adler_(1),
      adler_done_(0),
      out_len_(0),
      room_(0),
      window_pos_(0),
      window_fill_(0) {}

inflate_stream::~inflate_stream() = default;

void inflate_stream::reset_raw() {
  if (failed()) window_fill_ = 0;
  produced_ = 0;
  bits_ = 0;
  bit_count_ = 0;
  state_ = st_block;
  status_ = inflate_running;
  raw_ = true;
  last_block_ = false;
}

str inflate_stream::inflate(const str& piece) {
  return inflate_bytes(reinterpret_cast<const unsigned char*>(piece.data()),
                       static_cast<size_t>(piece.length()));
}

str inflate_stream::inflate_bytes(const unsigned char* in, size_t n) {
  if (status_ != inflate_running) return str();
  out_len_ = 0;
  adler_done_ = 0;
  const uint64_t allowed = limit_ - produced_;
  room_ = allowed < static_cast<uint64_t>(largest_output) ? static_cast<size_t>(allowed)
                                                          : static_cast<size_t>(largest_output);
  if (!run(in, in + n)) return str();
  if (!raw_ && adler_done_ < out_len_)
    adler_ = adler32_update(adler_, out_.data() + adler_done_, out_len_ - adler_done_);
  keep_in_window();
  produced_ += out_len_;
  return str(out_.data(), static_cast<int32_t>(out_len_));
}

bool inflate_stream::fail(inflate_status why) {
  status_ = why;
  out_len_ = 0;
  return false;
}

void inflate_stream::keep_in_window() {
  const unsigned char* out = out_.data();
  if (out_len_ >= window_size) {
    std::memcpy(window_, out + out_len_ - window_size, window_size);
    window_pos_ = 0;
  } else if (out_len_ > 0) {
    const uint32_t n = static_cast<uint32_t>(out_len_);
    const uint32_t first = n < window_size - window_pos_ ? n : window_size - window_pos_;
    std::memcpy(window_ + window_pos_, out, first);
    std::memcpy(window_, out + first, n - first);
    window_pos_ = (window_pos_ + n) & window_mask;
  }
  const uint64_t fill = static_cast<uint64_t>(window_fill_) + out_len_;
  window_fill_ = fill < window_size ? static_cast<uint32_t>(fill) : window_size;
}

// Checks the limit for n more output bytes and makes room for them.
bool inflate_stream::room_for(size_t n) {
  if (n > room_ - out_len_) return fail(inflate_too_large);
  if (out_len_ + n + copy_slack > out_.size()) {
    size_t want = out_.size() * 2;
    if (want < out_len_ + n + copy_slack) want = out_len_ + n + copy_slack;
    if (want < 4096) want = 4096;
    out_.resize(want);
  }
  return true;
}

bool inflate_stream::copy_match(uint32_t length, uint32_t distance) {
  // A reference before the first byte the stream has seen.
  if (distance > out_len_ + window_fill_) return fail(inflate_corrupt);
  if (!room_for(length)) return false;
  const size_t before = out_len_;
  unsigned char* op = out_.data() + before;
  out_len_ += length;
  if (distance > before) {
    // The start lies before this call's output, in the window.
    const uint32_t back = distance - static_cast<uint32_t>(before);
    const uint32_t from = (window_pos_ - back) & window_mask;
    uint32_t n = back < length ? back : length;
    const uint32_t first = n < window_size - from ? n : window_size - from;
    std::memcpy(op, window_ + from, first);
    std::memcpy(op + first, window_, n - first);
    op += n;
    length -= n;
    if (length == 0) return true;
  }
  const unsigned char* src = op - distance;
  if (distance >= length) {
    std::memcpy(op, src, length);
  } else if (distance == 1) {
    std::memset(op, *src, length);
  } else if (distance >= 8) {
    // Eight bytes at a time; the source is always at least eight bytes back,
    // so each read sees bytes already written. May write past the end into
    // the slack.
    for (uint32_t k = 0; k < length; k += 8) std::memcpy(op + k, src + k, 8);
  } else {
    for (uint32_t k = 0; k < length; k++) op[k] = src[k];
  }
  return true;
}

bool inflate_stream::end_block() {
  if (!last_block_) {
    state_ = st_block;
  } else if (raw_) {
    state_ = st_done;
    status_ = inflate_finished;
  } else {
    bits_ >>= bit_count_ & 7;  // the Adler-32 starts at a byte boundary
    bit_count_ &= ~7u;
    state_ = st_trailer;
  }
  return true;
}

bool inflate_stream::check_trailer() {
  if (adler_done_ < out_len_) {
    adler_ = adler32_update(adler_, out_.data() + adler_done_, out_len_ - adler_done_);
    adler_done_ = out_len_;
  }
  uint32_t expected = 0;
  for (int k = 0; k < 4; k++) expected = (expected << 8) | ((bits_ >> (8 * k)) & 0xFF);
  bits_ >>= 32;
  bit_count_ -= 32;
  if (expected != adler_) return fail(inflate_bad_checksum);
  state_ = st_done;
  status_ = inflate_finished;
  return true;
}

bool inflate_stream::build_dynamic_tables() {
  if (!build_table(lengths_, hlit_, dynamic_literal_, literal_root_) ||
      !build_table(lengths_ + hlit_, hdist_, dynamic_distance_, distance_root_))
    return fail(inflate_corrupt);
  literal_table_ = dynamic_literal_.data();
  distance_table_ = dynamic_distance_.data();
  state_ = st_literal;
  return true;
}

bool inflate_stream::read_stored(const unsigned char*& in, const unsigned char* in_end) {
  // The reservoir holds whole bytes here: the block started at a boundary.
  while (stored_left_ > 0 && bit_count_ >= 8) {
    if (!room_for(1)) return false;
    out_[out_len_++] = static_cast<unsigned char>(bits_);
    bits_ >>= 8;
    bit_count_ -= 8;
    stored_left_--;
  }
  if (stored_left_ > 0 && in < in_end) {
    size_t n = static_cast<size_t>(in_end - in);
    if (n > stored_left_) n = stored_left_;
    if (!room_for(n)) return false;
    std::memcpy(out_.data() + out_len_, in, n);
    out_len_ += n;
    in += n;
    stored_left_ -= static_cast<uint32_t>(n);
  }
  return stored_left_ == 0 ? end_block() : true;
}

// Literals and matches while the reservoir can be kept full enough for a
// whole step; leaves the rest of the block to step() near the end of the
// input.
bool inflate_stream::decode_fast(const unsigned char*& in, const unsigned char* in_end) {
  while (state_ == st_literal) {
    while (bit_count_ <= 56 && in < in_end) {
      bits_ |= static_cast<uint64_t>(*in++) << bit_count_;
      bit_count_ += 8;
    }
    if (bit_count_ < longest_step) return true;
    uint32_t e = lookup(literal_table_, literal_root_, bits_);
    if (entry_kind(e) != kind_symbol) return fail(inflate_corrupt);
    bits_ >>= entry_bits(e);
    bit_count_ -= entry_bits(e);
    const uint32_t symbol = entry_value(e);
    if (symbol < 256) {
      if (out_len_ + 1 + copy_slack > out_.size() || out_len_ >= room_) {
        if (!room_for(1)) return false;
      }
      out_[out_len_++] = static_cast<unsigned char>(symbol);
      continue;
    }
    if (symbol == 256) return end_block();
    if (symbol > 285) return fail(inflate_corrupt);
    const uint32_t code = symbol - 257;
    const uint32_t length =
        deflate_length_base[code] + (bits_ & ((1u << deflate_length_extra[code]) - 1));
    bits_ >>= deflate_length_extra[code];
    bit_count_ -= deflate_length_extra[code];
    e = lookup(distance_table_, distance_root_, bits_);
    if (entry_kind(e) != kind_symbol || entry_value(e) >= 30) return fail(inflate_corrupt);
    bits_ >>= entry_bits(e);
    bit_count_ -= entry_bits(e);
    const uint32_t dcode = entry_value(e);
    const uint32_t distance =
        deflate_distance_base[dcode] + (bits_ & ((1u << deflate_distance_extra[dcode]) - 1));
    bits_ >>= deflate_distance_extra[dcode];
    bit_count_ -= deflate_distance_extra[dcode];
    if (!copy_match(length, distance)) return false;
  }
  return true;
}

// One step of the decoder with every need checked; false with status_
// still running means more input is needed.
bool inflate_stream::step(const unsigned char*& in, const unsigned char* in_end) {
  auto drop = [this](uint32_t n) {
    bits_ >>= n;
    bit_count_ -= n;
  };
  switch (state_) {
    case st_header: {
      if (bit_count_ < 16) return false;
      const uint32_t cmf = bits_ & 0xFF, flg = (bits_ >> 8) & 0xFF;
      // Method 8 (deflate), a window of at most 32 KiB, no preset dictionary.
      if ((cmf & 15) != 8 || (cmf >> 4) > 7 || (flg & 0x20) || (cmf * 256 + flg) % 31)
        return fail(inflate_corrupt);
      drop(16);
      state_ = st_block;
      return true;
    }
    case st_block: {
      if (bit_count_ < 3) return false;
      last_block_ = bits_ & 1;
      const uint32_t type = (bits_ >> 1) & 3;
      drop(3);
      if (type == 0) {
        drop(bit_count_ & 7);
        state_ = st_stored_len;
      } else if (type == 1) {
        literal_table_ = fixed().literal.data();
        literal_root_ = fixed().literal_root;
        distance_table_ = fixed().distance.data();
        distance_root_ = fixed().distance_root;
        state_ = st_literal;
      } else if (type == 2) {
        state_ = st_counts;
      } else {
        return fail(inflate_corrupt);
      }
      return true;
    }
    case st_counts: {
      if (bit_count_ < 14) return false;
      hlit_ = 257 + (bits_ & 31);
      hdist_ = 1 + ((bits_ >> 5) & 31);
      hclen_ = 4 + ((bits_ >> 10) & 15);
      drop(14);
      std::memset(code_length_lengths_, 0, sizeof code_length_lengths_);
      lengths_read_ = 0;
      state_ = st_code_length_lengths;
      return true;
    }
    case st_code_length_lengths: {
      if (bit_count_ < 3) return false;
      code_length_lengths_[code_length_order[lengths_read_++]] = bits_ & 7;
      drop(3);
      if (lengths_read_ < hclen_) return true;
      if (!build_table(code_length_lengths_, 19, code_length_table_, code_length_root_))
        return fail(inflate_corrupt);
      lengths_read_ = 0;
      state_ = st_code_lengths;
      return true;
    }
    case st_code_lengths: {
      if (lengths_read_ == hlit_ + hdist_) return build_dynamic_tables();
      const uint32_t e = lookup(code_length_table_.data(), code_length_root_, bits_);
      if (entry_bits(e) > bit_count_) return false;
      if (entry_kind(e) != kind_symbol) return fail(inflate_corrupt);
      drop(entry_bits(e));
      const uint32_t symbol = entry_value(e);
      if (symbol < 16) {
        lengths_[lengths_read_++] = static_cast<uint8_t>(symbol);
        return true;
      }
      if (symbol == 16) {
        repeat_bits_ = 2, repeat_base_ = 3;
        repeat_value_ = lengths_read_ ? lengths_[lengths_read_ - 1] : 0;
      } else {
        repeat_bits_ = symbol == 17 ? 3 : 7;
        repeat_base_ = symbol == 17 ? 3 : 11;
        repeat_value_ = 0;
      }
      state_ = st_repeat;
      return true;
    }
    case st_repeat: {
      if (bit_count_ < repeat_bits_) return false;
      uint32_t n = repeat_base_ + (bits_ & ((1u << repeat_bits_) - 1));
      drop(repeat_bits_);
      const uint32_t total = hlit_ + hdist_;
      for (; n > 0 && lengths_read_ < total; n--)
        lengths_[lengths_read_++] = static_cast<uint8_t>(repeat_value_);
      state_ = st_code_lengths;
      return true;
    }
    case st_literal: {
      const uint32_t e = lookup(literal_table_, literal_root_, bits_);
      if (entry_bits(e) > bit_count_) return false;
      if (entry_kind(e) != kind_symbol) return fail(inflate_corrupt);
      drop(entry_bits(e));
      const uint32_t symbol = entry_value(e);
      if (symbol < 256) {
        if (!room_for(1)) return false;
        out_[out_len_++] = static_cast<unsigned char>(symbol);
        return true;
      }
      if (symbol == 256) return end_block();
      if (symbol > 285) return fail(inflate_corrupt);
      symbol_ = symbol - 257;
      state_ = st_length_extra;
      return true;
    }
    case st_length_extra: {
      const uint32_t extra = deflate_length_extra[symbol_];
      if (bit_count_ < extra) return false;
      length_ = deflate_length_base[symbol_] + (bits_ & ((1u << extra) - 1));
      drop(extra);
      state_ = st_distance;
      return true;
    }
    case st_distance: {
      const uint32_t e = lookup(distance_table_, distance_root_, bits_);
      if (entry_bits(e) > bit_count_) return false;
      if (entry_kind(e) != kind_symbol || entry_value(e) >= 30) return fail(inflate_corrupt);
      drop(entry_bits(e));
      symbol_ = entry_value(e);
      state_ = st_distance_extra;
      return true;
    }
    case st_distance_extra: {
      const uint32_t extra = deflate_distance_extra[symbol_];
      if (bit_count_ < extra) return false;
      const uint32_t distance = deflate_distance_base[symbol_] + (bits_ & ((1u << extra) - 1));
      drop(extra);
      state_ = st_literal;
      return copy_match(length_, distance);
    }
    case st_stored_len: {
      if (bit_count_ < 16) return false;
      stored_left_ = bits_ & 0xFFFF;
      drop(16);
      state_ = st_stored_nlen;
      return true;
    }
    case st_stored_nlen: {
      if (bit_count_ < 16) return false;
      if (stored_left_ != ((bits_ & 0xFFFF) ^ 0xFFFF)) return fail(inflate_corrupt);
      drop(16);
      if (stored_left_ == 0) return end_block();
      state_ = st_stored_bytes;
      return true;
    }
    case st_stored_bytes: {
      if (!read_stored(in, in_end)) return false;
      return stored_left_ == 0;
    }
    case st_trailer: {
      if (bit_count_ < 32) return false;
      return check_trailer();
    }
    default:
      return false;
  }
}

// Decodes until the input runs out, the stream ends or it fails; false on
// failure.
bool inflate_stream::run(const unsigned char*& in, const unsigned char* in_end) {
  for (;;) {
    if (state_ == st_literal && !decode_fast(in, in_end)) return false;
    while (bit_count_ <= 56 && in < in_end) {
      bits_ |= static_cast<uint64_t>(*in++) << bit_count_;
      bit_count_ += 8;
    }
    if (state_ == st_done) return true;
    if (!step(in, in_end)) {
      if (status_ != inflate_running) return false;
      if (in == in_end) return true;  // needs more input
    }
  }
}

inflate_status zlib_deflate(const str& compressed, std::vector<str>& pieces,
                            uint64_t output_limit) {
  {
    static const str name("zlib_deflate");
    profiling_scope scope(name);
  }
  constexpr int32_t piece_size = 300;
  auto stream = std::make_unique<inflate_stream>(output_limit);
  const auto* p = reinterpret_cast<const unsigned char*>(compressed.data());
  const int32_t n = compressed.length();
  pieces.reserve(pieces.size() + static_cast<size_t>((n + piece_size - 1) / piece_size));
  for (int32_t at = 0; at < n; at += piece_size) {
    const int32_t k = n - at < piece_size ? n - at : piece_size;
    pieces.push_back(stream->inflate_bytes(p + at, static_cast<size_t>(k)));
  }
  const inflate_status status = stream->status();
  return status == inflate_running ? inflate_truncated : status;
}
