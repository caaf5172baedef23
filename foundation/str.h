// str: the system's one type for text and binary byte strings.
//
// A str is a small value (buffer pointer, ring links, start and end index)
// that refers to a range of bytes in a pooled buffer. Copies, substrings and
// fields share the buffer by joining its ring of sharers; no bytes are copied
// until a str is written, which first makes its buffer private. Bytes are not
// NUL-terminated; append byte_00 before handing the text to a C interface.
//
// Ownership: a str is a plain value owned by whoever holds it; its address is
// part of the ring, so it is never moved by copying its bytes. One str object
// is used by one thread at a time; rings may span threads and every ring or
// pool change runs under str_pool_mutex. Reads of the bytes take no lock, and
// when a sharer leaves a ring the pool may move the rest of the ring into a
// smaller buffer: a str handed to another thread while this thread keeps a
// sharer must be a private copy (str::str_bytes), or be pinned first with
// c_str(), whose buffers are never moved.
//
// Sizes above 2147450880 bytes and a failed system allocation stop the
// process with a message on standard error.
//
// All lengths, indices and sizes are signed 32-bit; out-of-range indices are
// clamped, and operations that yield nothing return a copy of empty_str.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class str;
struct ip_endpoint;

// Header in front of the data area of every pooled buffer (32 bytes).
struct buffer_header {
  buffer_header* all_next;   // next buffer of the class's all-list; null in large blocks
  union {
    buffer_header* free_next;  // next free buffer while free
    uint64_t ring_members;     // members of the holding ring while handed out
  };
  str* owner;                // a member of the holding ring; null while free
  int32_t capacity;          // data bytes after the header
  uint32_t flags;            // buffer_exposed, buffer_malloc_block
  char* data() { return reinterpret_cast<char*>(this + 1); }
};
static_assert(sizeof(buffer_header) == 32, "buffer header must be 32 bytes");

enum : uint32_t {
  buffer_exposed = 1,       // a raw pointer into the data was handed out: never move it
  buffer_malloc_block = 4,  // handed out by str::malloc
};
// Members of the ring holding b; the caller holds the pool lock or is alone.
inline uint64_t ring_count(const buffer_header* b) { return b->ring_members; }

// One of the 21 pool size classes.
struct size_class {
  int32_t size;              // data bytes per buffer (block size minus header)
  int32_t batch;             // buffers carved per refill
  buffer_header* free_list;  // linked through free_next
  buffer_header* all_list;   // every buffer of the class, linked through all_next
  int32_t count;             // buffers ever taken from the system
};

constexpr int pool_class_count = 21;
constexpr int32_t pool_largest_size = 67108832;  // data bytes of class 20
extern size_class pool_classes[pool_class_count];

// Pool counters, changed only under str_pool_mutex.
extern uint32_t pool_bytes;             // data bytes ever placed into classes and large blocks
extern uint64_t system_bytes_taken;     // bytes obtained from the system allocator
extern uint64_t system_bytes_returned;  // bytes given back (large blocks)
extern uint32_t other_count;            // large blocks currently live
extern uint32_t malloc_header_size;     // 32 after the first str::malloc

class mutex;
extern mutex str_pool_mutex;

int get_size_class(int32_t n);
int32_t get_class_size(int k);
buffer_header* get_cstring_static(int32_t n, str* owner);  // caller holds the lock
void release_cstring(buffer_header* buffer);               // caller holds the lock
void insert_nolock(str& s, str& other);
void unlink_nolock(str& s);
void cleanup_nolock(str& s);
void compress(str& s);

// Pool statistics for programs (under str_pool_mutex).
void get_buffer_count(int k, uint64_t& block_size, uint64_t& count);
void get_other_count(uint32_t& count);
extern uint32_t quick_dump_counter;  // numbers the quick dumps of a run, from 1

class str {
 public:
  buffer_header* buffer;  // null when the str has no buffer
  str* next;              // ring of sharers; points to itself when alone
  str* prev;
  int32_t start;  // index of the first byte in the buffer's data area
  int32_t end;    // one past the last byte

  // Construction and life. The common cases (an empty str, copying or
  // destroying a str without buffer) are inline and take no lock.
  constexpr str() noexcept : buffer(nullptr), next(this), prev(this), start(0), end(0) {}
  str(const str& other) : buffer(nullptr), next(this), prev(this), start(0), end(0) {
    if (other.buffer) linkto(other);
  }
  // Takes other's place in its ring; other is left empty and alone.
  str(str&& other) noexcept : buffer(nullptr), next(this), prev(this), start(0), end(0) {
    if (other.buffer) take_place(other);
  }
  str(const char* cstring);             // strlen, then construct
  str(const void* bytes, int32_t n);    // construct
  ~str() {
    if (buffer) drop("~str");
  }
  str& operator=(const str& other);
  str& operator=(str&& other) noexcept;
  str& operator=(const char* cstring) { return assign_cstring(cstring); }
  str& assign_cstring(const char* cstring);
  void construct(const void* bytes, int32_t n);  // null bytes: caller fills n bytes
  void clear() {                                 // cleanup: empty, alone, no buffer
    if (buffer) drop("cleanup");
    start = end = 0;
  }
  void cleanup() { clear(); }

  static str str_empty() { return str(); }
  static str str_bytes(const void* bytes, int32_t n) { return str(bytes, n); }
  static str str_repeat(char c, int32_t n);
  static str str_repeat_uchar(unsigned char c, int32_t n);
  static str str_chars2(char a, char b);
  static str str_chars3(char a, char b, char c);
  static str str_chars4(char a, char b, char c, char d);
  static str str_int(int32_t value, int digits = 0);
  static str str_int64(int64_t value, int digits = 0);
  static str str_unsigned(uint32_t value, int digits = 0);
  static str str_uint64(uint64_t value, int digits = 0);
  static str str_double(double value);

  // Ring and buffer primitives.
  void linkto(const str& other);         // for a str without buffer
  void linkto_nolock(const str& other);  // caller holds the lock
  buffer_header* get_buffer(int32_t n) { return get_cstring_static(n, this); }
  void writable(int32_t n);  // make private, lengthen by n; caller fills the new bytes
  void reserve(int32_t n);   // private buffer with room for n bytes; text unchanged
  int32_t buffer_size() const;
  int32_t count_references() const;
  int32_t count_references(int32_t& lowest_start, int32_t& highest_end) const;
  int32_t count_references_nolock(int32_t& lowest_start, int32_t& highest_end) const;

  // Raw access. c_str/bytes mark the buffer exposed; the text is not
  // NUL-terminated.
  const char* c_str() const;
  const char* bytes() const { return c_str(); }
  char* writable_data();
  // Pointer to the text without marking it exposed: only for reads that end
  // before any other str operation on the same ring.
  const char* data() const { return buffer ? buffer->data() + start : empty_text; }

  // General allocator backing the global new and delete.
  static void* malloc(uint64_t n);
  static void free(void* p);
  static void* realloc(void* p, uint64_t n);
  static uint64_t malloc_size(void* p);

  static void set_thread_level(uint32_t level);

  // Length and bytes.
  int32_t length() const { return end - start; }
  bool empty() const { return end == start; }
  unsigned char at(int32_t i) const {
    return (i < 0 || i >= end - start) ? 0 : static_cast<unsigned char>(buffer->data()[start + i]);
  }
  void set_at(int32_t i, char c);

  // Comparison.
  bool operator==(const str& other) const;
  bool equals(const str& other) const { return *this == other; }
  bool equals_bytes(const void* p, int32_t n) const;
  bool equals_cstring(const char* c) const;
  bool differs_cstring(const char* c) const { return !equals_cstring(c); }
  bool operator!=(const str& other) const { return !(*this == other); }
  bool equals_nocase(const str& other) const;
  bool equals_nocase_bytes(const void* p, int32_t n) const;
  bool equals_nocase_cstring(const char* c) const;
  bool operator<(const str& other) const;
  bool operator>(const str& other) const { return other < *this; }
  bool operator>=(const str& other) const { return !(*this < other); }
  bool operator<=(const str& other) const { return !(*this > other); }

  // Concatenation and appending.
  friend str operator+(const str& a, const str& b);
  str& append_bytes(const void* p, int32_t n);
  str& operator+=(const str& other);
  str& append_char(char c);
  str& add_char(char c) { return append_char(c); }
  str& append_cstring(const char* c);

  // Search.
  int32_t find(const str& needle) const;
  int32_t find_last(const str& needle) const;
  int32_t find_char(char c) const;
  bool contains_char(char c) const { return find_char(c) >= 0; }

  // Parts (share the buffer).
  str substr(int32_t from, int32_t len) const;
  str substr_from(int32_t from) const;
  str left(int32_t n) const { return substr(0, n); }
  str right(int32_t n) const;

  // Fields (share the buffer).
  str field(int32_t n, char sep) const;
  str field_rest(int32_t n, char sep) const;
  str field_by_set(int32_t n, const str& set) const;
  str field_rest_by_set(int32_t n, const str& set) const;

  // Trimming (share the buffer).
  str trim_set(const str& set) const;
  str trim_char(char c) const;
  str trim_left_set(const str& set) const;
  str trim_left_char(char c) const;
  str trim_right_set(const str& set) const;
  str trim_right_char(char c) const;

  // Numbers.
  int32_t to_int() const;
  int64_t to_int64() const;
  uint32_t to_unsigned() const;
  double to_double() const;
  bool is_number() const;
  bool is_decimal() const;

  // Case (UTF-8 aware, see utf8.h).
  str to_lower() const;
  str to_upper() const;

  str replace_all(const str& from, const str& to) const;

  // Byte-wise operators.
  friend str operator&(const str& a, const str& b);
  friend str operator^(const str& a, const str& b);
  friend str operator|(const str& a, const str& b);
  friend str operator!(const str& a);
  void xor_pad(int32_t value, int32_t n);

  str forward_slashes() const;

  // Lines and header fields (CR, LF, CR LF and LF CR line ends).
  int32_t skip_lines(int32_t count, bool folding) const;  // index relative to the buffer
  int32_t line_end(int32_t n, bool folding) const;        // index relative to the buffer
  str line(int32_t n) const;
  str pop_line();
  str header_line(const str& name, const str& altname, char sep, const str& trimset) const;
  str header_line(const str& name, char sep, const str& trimset) const;
  str header_value(const str& name, const str& altname, char sep, const str& trimset) const;
  str header_value(const str& name, char sep, const str& trimset) const;
  str set_header_value(const str& name, const str& altname, const str& value, char sep,
                       const str& spacer) const;
  str set_header_value(const str& name, const str& value, char sep, const str& spacer) const;

  // Formatting: str::format("%s:%d", fmt_str(host), fmt_int(port)). Each
  // argument is a slot index from one of the fmt_* boxing functions below.
  template <typename... Slots>
  static str format(const char* fmt, Slots... slots) {
    str out;
    vformat(out, fmt, sizeof...(Slots), static_cast<int>(slots)...);
    return out;
  }
  static str& vformat(str& out, const char* fmt, unsigned count, ...);
  static str format_vector(const str& fmt, const std::vector<int>& slots);

  // Pool statistics and dumps.
  static str get_meminfo();
  static void dump_everything();
  static void quick_dump();

 private:
  static char empty_text[1];  // the one zero byte that raw access gives for no buffer
  void drop(const char* op);  // destructor and clear with a buffer
  void take_place(str& other);
  void construct_op(const void* bytes, int32_t n, const char* op);
  // This str (without buffer) shares src's buffer with the range from..to
  // relative to src's text; the range is applied under the lock.
  void link_part(const str& src, int32_t from, int32_t to);
  str part(int32_t from, int32_t to) const {
    str r;
    if (buffer) r.link_part(*this, from, to);
    return r;
  }
  friend void compress(str& s);
  friend str int_text(bool negative, uint64_t magnitude, int digits, int positions);
};

// Module constants, built at start-up and never changed.
extern const str empty_str;
extern const str white_space;  // " \t\r\n"
extern const str crlf;
extern const str blank;
extern const str comma_blank;
extern const str lf;
extern const str true_str;
extern const str false_str;
extern const str byte_00;
extern const str byte_01;
extern const str byte_ff;
extern const str backslash;
extern const str slash;
extern const str dot;
extern const str dot_dot;

bool char_in_set(char c, const str& set);

// Unsigned 64-bit millisecond values.
inline bool u64_greater(uint64_t a, uint64_t b) { return a > b; }
inline bool u64_less(uint64_t a, uint64_t b) { return a < b; }
inline bool u64_not_less(uint64_t a, uint64_t b) { return a >= b; }
inline bool u64_is_zero(uint64_t a) { return a == 0; }
inline void u64_assign(uint64_t& to, uint64_t from) { to = from; }
inline int32_t ms_to_seconds(uint64_t ms) { return static_cast<int32_t>(ms / 1000); }

// Boxing of format arguments into the calling thread's slots.
enum format_slot_kind : uint32_t {
  kind_int = 0,
  kind_unsigned = 1,
  kind_char = 2,
  kind_str = 3,
  kind_cstring = 4,
  kind_bool = 5,
  kind_int64 = 6,
  kind_uint64 = 7,
  kind_endpoint = 8,
  kind_list = 9,
};

struct format_slot {
  uint32_t kind;
  union {
    int32_t i;
    uint32_t u;
    int64_t i64;
    uint64_t u64;
    bool b;
    const char* cstring;
    str* text;             // kind_str, kind_list: owned copy
    ip_endpoint* endpoint;  // kind_endpoint: owned copy
  } value;
};

constexpr unsigned format_slot_total = 256;
unsigned alloc_format_slot();
unsigned format_slots_in_use();  // the calling thread's format_slot_count
const format_slot& get_format_slot(unsigned index);

int fmt_int(int v);
template <typename E>
int fmt_enum(E v) { return fmt_int(static_cast<int>(v)); }
int format_arg(unsigned v);
int format_arg(unsigned char v);
int fmt_signed_char(signed char v);
int fmt_str(const str& v);
int fmt_cstring(const char* v);
int fmt_bool(bool v);
int fmt_int64(int64_t v);
int fmt_uint64(uint64_t v);
int fmt_endpoint(const ip_endpoint& v);
int fmt_list_text(const str& joined);
int fmt_list(const std::vector<str>& items);  // joined with "," and boxed as a list

void format_conversion(char conversion, unsigned width, bool zero_pad, const format_slot& slot,
                       str& out);
