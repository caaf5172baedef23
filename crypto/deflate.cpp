#include "crypto/deflate.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "crypto/crc32.h"
#include "crypto/deflate_codes.h"
#include "foundation/profiler.h"
#include "foundation/str.h"
#include "foundation/text_buffer.h"

namespace {

constexpr uint32_t window_size = 32768;
constexpr uint32_t window_mask = window_size - 1;
// Chains link the positions whose first three bytes hash alike; a match
// starts only where all three are equal. A position is a candidate when its
// three bytes equal those at the current position, and the search looks at
// the newest 32 candidates within the window. The hash only decides how many
// other positions the walk must pass over, so a wide hash (up to 2^15 heads)
// keeps that small without changing any match chosen.
constexpr uint32_t largest_hash_bits = 15;
constexpr int candidate_limit = 32;
// The walk passes at most this many positions, so input crafted to put many
// different strings on one chain costs a bounded time per byte.
constexpr int chain_limit = 1024;
// Stream offsets are stored with this bias: 0, the "no position" of an empty
// chain head, then lies more than a window behind every real offset.
constexpr uint32_t offset_bias = 2 * window_size;
// Offsets are rebased before they could overflow 32 bits.
constexpr uint32_t rebase_above = 0x7FFF0000u;

constexpr unsigned reverse_bits(unsigned value, int count) {
  unsigned r = 0;
  for (int i = 0; i < count; i++, value >>= 1) r = (r << 1) | (value & 1);
  return r;
}

// The fixed Huffman code of a literal/length symbol, as the bit string that
// goes into the least-significant-first accumulator.
constexpr void fixed_code(unsigned symbol, uint32_t& bits, uint8_t& count) {
  if (symbol < 144) {
    bits = reverse_bits(0x30 + symbol, 8), count = 8;
  } else if (symbol < 256) {
    bits = reverse_bits(0x190 + symbol - 144, 9), count = 9;
  } else if (symbol < 280) {
    bits = reverse_bits(symbol - 256, 7), count = 7;
  } else {
    bits = reverse_bits(0xC0 + symbol - 280, 8), count = 8;
  }
}

// Every literal and every match length as one ready bit string (code and
// extra bits), and the distance codes by distance.
struct code_tables {
  uint32_t literal_bits[256];
  uint8_t literal_count[256];
  uint32_t length_bits[259];  // lengths 3 to 258
  uint8_t length_count[259];
  uint8_t distance_low[256];       // code of distance d <= 256, by d - 1
  uint8_t distance_high[256];      // code of distance d > 256, by (d - 1) >> 7
  uint8_t distance_code_bits[30];  // the 5-bit code, reversed

  constexpr code_tables()
      : literal_bits(),
        literal_count(),
        length_bits(),
        length_count(),
        distance_low(),
        distance_high(),
        distance_code_bits() {
    for (unsigned b = 0; b < 256; b++) fixed_code(b, literal_bits[b], literal_count[b]);
    for (unsigned code = 0; code < 29; code++) {
      unsigned last = code == 28 ? 258 : deflate_length_base[code + 1] - 1;
      if (code == 27) last = 257;  // 258 has a code of its own
      for (unsigned len = deflate_length_base[code]; len <= last; len++) {
        uint32_t bits = 0;
        uint8_t count = 0;
        fixed_code(257 + code, bits, count);
        length_bits[len] = bits | ((len - deflate_length_base[code]) << count);
        length_count[len] = static_cast<uint8_t>(count + deflate_length_extra[code]);
      }
    }
    for (unsigned code = 0; code < 30; code++) {
      distance_code_bits[code] = static_cast<uint8_t>(reverse_bits(code, 5));
      unsigned last = code == 29 ? 32768 : deflate_distance_base[code + 1] - 1u;
      for (unsigned d = deflate_distance_base[code]; d <= last; d++) {
        if (d <= 256)
          distance_low[d - 1] = static_cast<uint8_t>(code);
        else
          distance_high[(d - 1) >> 7] = static_cast<uint8_t>(code);
      }
    }
  }
};

constexpr code_tables tables;

inline uint32_t hash3(const unsigned char* p, uint32_t bits) {
  const uint32_t v = p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
  return (v * 2654435761u) >> (32 - bits);
}

// Hash bits for a stream of n bytes: small inputs clear a small table.
uint32_t hash_bits_for(uint64_t n) {
  uint32_t bits = 8;
  while (bits < largest_hash_bits && (uint64_t{1} << bits) < n) bits++;
  return bits;
}

// Bytes that c and s have in common, from 3 up to max; the first three are
// known to be equal.
inline uint32_t match_length(const unsigned char* c, const unsigned char* s, uint32_t max) {
  uint32_t k = 3;
  while (k + 8 <= max) {
    uint64_t a, b;
    std::memcpy(&a, c + k, 8);
    std::memcpy(&b, s + k, 8);
    if (uint64_t x = a ^ b) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
      return k + static_cast<uint32_t>(__builtin_clzll(x)) / 8;
#else
      return k + static_cast<uint32_t>(__builtin_ctzll(x)) / 8;
#endif
    }
    k += 8;
  }
  while (k < max && c[k] == s[k]) k++;
  return k;
}

// The compressor of one call. Positions are biased stream offsets; the
// window slot of offset v is v & window_mask.
class deflate_stream {
 public:
  explicit deflate_stream(uint64_t total)
      : hash_bits_(hash_bits_for(total)), head_(new uint32_t[size_t{1} << hash_bits_]()) {}
  deflate_stream(const deflate_stream&) = delete;
  deflate_stream& operator=(const deflate_stream&) = delete;

  void write(const unsigned char* piece, uint32_t n);
  void finish(bool last);
  void append_adler(uint32_t adler);

  text_buffer out;

 private:
  void begin_output(size_t bound) {
    op_ = reinterpret_cast<unsigned char*>(out.reserve_more(bound));
    op_start_ = op_;
  }
  void end_output() { out.commit(static_cast<size_t>(op_ - op_start_)); }
  void put(uint64_t bits, unsigned count) {
    acc_ |= bits << bit_count_;
    bit_count_ += count;
    if (bit_count_ >= 32) {
      uint32_t word = static_cast<uint32_t>(acc_);
      op_[0] = static_cast<unsigned char>(word);
      op_[1] = static_cast<unsigned char>(word >> 8);
      op_[2] = static_cast<unsigned char>(word >> 16);
      op_[3] = static_cast<unsigned char>(word >> 24);
      op_ += 4;
      acc_ >>= 32;
      bit_count_ -= 32;
    }
  }
  void put_literal(unsigned char b) { put(tables.literal_bits[b], tables.literal_count[b]); }
  void put_match(uint32_t length, uint32_t distance);
  void insert(uint32_t v, const unsigned char* p) {
    uint32_t h = hash3(p, hash_bits_);
    prev_[v & window_mask] = head_[h];
    head_[h] = v;
  }
  uint32_t find_match(const unsigned char* s, uint32_t cur, uint32_t left,
                      uint32_t& distance) const;
  void rebase();

  const uint32_t hash_bits_;
  std::unique_ptr<uint32_t[]> head_;       // newest offset per hash, 0 for none
  uint32_t prev_[window_size];             // next older offset with the same hash, by slot
  uint32_t pos_ = offset_bias;             // offset of the next input byte
  uint32_t inserted_ = offset_bias;        // first offset not yet on a chain (held back)
  std::vector<unsigned char> history_;     // the latest bytes of earlier pieces
  uint32_t history_offset_ = offset_bias;  // offset of history_[0]
  uint64_t acc_ = 0;                       // bits not yet written, least significant first
  unsigned bit_count_ = 0;
  bool first_ = true;
  unsigned char* op_ = nullptr;  // where the next output byte goes
  unsigned char* op_start_ = nullptr;
};

void deflate_stream::put_match(uint32_t length, uint32_t distance) {
  unsigned code = distance <= 256 ? tables.distance_low[distance - 1]
                                  : tables.distance_high[(distance - 1) >> 7];
  uint64_t dist_bits = tables.distance_code_bits[code] |
                       (static_cast<uint64_t>(distance - deflate_distance_base[code]) << 5);
  unsigned dist_count = 5u + deflate_distance_extra[code];
  while (length > 0) {
    // Split so that no piece is shorter than 3.
    uint32_t part = length >= 261 ? 258 : length >= 259 ? length - 3 : length;
    unsigned count = tables.length_count[part];
    put(tables.length_bits[part] | (dist_bits << count), count + dist_count);
    length -= part;
  }
}

uint32_t deflate_stream::find_match(const unsigned char* s, uint32_t cur, uint32_t left,
                                    uint32_t& distance) const {
  const uint32_t oldest = cur - window_size;
  uint32_t cand = head_[hash3(s, hash_bits_)];
  uint32_t best = 0;
  int candidates = 0;
  for (int steps = 0; cand >= oldest && steps < chain_limit; steps++) {
    const unsigned char* c = s - (cur - cand);
    if (c[0] == s[0] && c[1] == s[1] && c[2] == s[2]) {
      // Only a candidate that also matches at the best length can beat it;
      // among equals the newest (the smallest distance) wins.
      if (c[best] == s[best]) {
        uint32_t len = match_length(c, s, left);
        if (len > best) {
          best = len;
          distance = cur - cand;
          if (len == left) break;
        }
      }
      if (++candidates == candidate_limit) break;
    }
    cand = prev_[cand & window_mask];
  }
  return best;
}

void deflate_stream::rebase() {
  const uint32_t shift = (pos_ - offset_bias) & ~window_mask;
  for (size_t k = 0; k < (size_t{1} << hash_bits_); k++)
    head_[k] = head_[k] > shift ? head_[k] - shift : 0;
  for (uint32_t& v : prev_) v = v > shift ? v - shift : 0;
  pos_ -= shift;
  inserted_ -= shift;
  history_offset_ -= shift;
}

void deflate_stream::write(const unsigned char* piece, uint32_t n) {
  begin_output(n + n / 8 + 16);
  if (first_) {
    first_ = false;
    put(0x9C78, 16);  // zlib header: deflate, 32 KiB window, default level
    put(2, 3);        // not the last block, fixed Huffman codes
  }
  if (n == 0) {
    end_output();
    return;
  }
  if (pos_ > rebase_above) rebase();

  // The bytes at base[v - base_offset] for every offset v from a window
  // before the piece to its end.
  const unsigned char* base = piece;
  uint32_t base_offset = pos_;
  if (!history_.empty()) {
    history_.insert(history_.end(), piece, piece + n);
    base = history_.data();
    base_offset = history_offset_;
  }
  const uint32_t end = pos_ + n;
  auto at = [&](uint32_t v) { return base + (v - base_offset); };
  // Every byte passed over goes onto its chain once the two bytes after it
  // are known; the last two of the piece may have to wait for the next.
  auto pass_to = [&](uint32_t v) {
    const uint32_t stop = v < end - 2 ? v : end - 2;
    for (; inserted_ < stop; inserted_++) insert(inserted_, at(inserted_));
  };

  pass_to(pos_);
  uint32_t cur = pos_;
  bool pending = false;
  uint32_t pending_length = 0, pending_distance = 0;
  unsigned char pending_byte = 0;
  while (cur < end) {
    const uint32_t left = end - cur;
    uint32_t length = 0, distance = 0;
    if (left >= 3) length = find_match(at(cur), cur, left, distance);
    if (length != 0 && (!pending || length > pending_length + 1)) {
      if (pending) put_literal(pending_byte);
      pending = true;
      pending_length = length;
      pending_distance = distance;
      pending_byte = *at(cur);
      pass_to(++cur);
    } else if (pending) {
      put_match(pending_length, pending_distance);
      pending = false;
      cur += pending_length - 1;
      pass_to(cur);
    } else {
      put_literal(*at(cur));
      pass_to(++cur);
    }
  }
  pos_ = end;
  end_output();

  // Keep the latest window of input for matches from the next piece.
  if (history_.empty()) {
    uint32_t keep = n < window_size ? n : window_size;
    history_.assign(piece + n - keep, piece + n);
    history_offset_ = end - keep;
  } else if (history_.size() > 2 * window_size) {
    size_t drop = history_.size() - window_size;
    history_.erase(history_.begin(), history_.begin() + static_cast<std::ptrdiff_t>(drop));
    history_offset_ += static_cast<uint32_t>(drop);
  }
}

void deflate_stream::finish(bool last) {
  begin_output(16);
  put(0, 7);             // end of block
  put(last ? 1 : 0, 3);  // an empty stored block ends at a byte boundary
  if (bit_count_ & 7) bit_count_ += 8 - (bit_count_ & 7);
  put(0, 16);       // LEN
  put(0xFFFF, 16);  // NLEN
  for (; bit_count_ > 0; bit_count_ -= 8, acc_ >>= 8) *op_++ = static_cast<unsigned char>(acc_);
  end_output();
}

void deflate_stream::append_adler(uint32_t adler) {
  const unsigned char be[4] = {
      static_cast<unsigned char>(adler >> 24), static_cast<unsigned char>(adler >> 16),
      static_cast<unsigned char>(adler >> 8), static_cast<unsigned char>(adler)};
  out.append(be, 4);
}

}  // namespace

str zlib_compress(const str& data) {
  {
    static const str name("zlib_compress");
    profiling_scope scope(name);
  }
  if (data.empty()) return str();
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  const auto n = static_cast<uint32_t>(data.length());
  auto stream = std::make_unique<deflate_stream>(n);
  stream->write(p, n);
  stream->finish(true);
  stream->append_adler(adler32_update(1, p, n));
  return stream->out.to_str();
}

str zlib_compress_png(const std::vector<str>& pieces) {
  {
    static const str name("zlib_compress_png");
    profiling_scope scope(name);
  }
  if (pieces.empty()) return str();
  uint64_t total = 0;
  for (const str& piece : pieces) total += static_cast<uint64_t>(piece.length());
  auto stream = std::make_unique<deflate_stream>(total);
  for (const str& piece : pieces)
    stream->write(reinterpret_cast<const unsigned char*>(piece.data()),
                  static_cast<uint32_t>(piece.length()));
  stream->finish(true);
  return stream->out.to_str();
}
