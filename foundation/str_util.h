// String utilities shared by the whole system: joining and splitting lists
// and sets of texts, word lists, host:port splitting with bracketed IPv6,
// small number and byte conversions, random identifiers and bytes, line
// wrapping of e-mail bodies and folding of calendar lines, and membership of
// an address in a list of networks.
//
// Nothing here keeps state or takes a lock, so any thread may call every
// function. Each returns a new str or container and leaves its arguments
// unchanged; pieces share the buffer of the text they were cut from. The
// random functions draw on the operating system's secure random source and
// may serve keys, tokens and nonces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <set>
#include <vector>

#include "foundation/str.h"

// Lists and sets. join_vector puts a separator between every two items (empty
// items included); join_set and join_list write a separator before an item
// only when the text built so far is not empty.
str join_vector(const std::vector<str>& items, char sep);
str join_vector_str(const std::vector<str>& items, const str& sep);
// fmt_list, the boxing of such a list for %j, lives with the formatter.
std::vector<str> split_to_vector(const str& text, char sep);  // no empty pieces
std::set<str> split_to_set(const str& text, char sep);
// Pieces between non-overlapping occurrences of `delim`, empty pieces kept;
// an empty delimiter gives one piece per byte.
std::vector<str> split_to_vector_str(const str& text, const str& delim);
str join_set(const std::set<str>& items, char sep);
str join_set_space(const std::set<str>& items);
str join_list(const std::list<str>& items, char sep);
str join_list_space(const std::list<str>& items);
// Whether one piece of split_to_vector(list, sep) equals `word` exactly.
bool list_contains_word(const str& list, const str& word, char sep);
// True for an empty list; else whether `word` is one of its blank-separated words.
bool word_in_list(const str& word, const str& list);

// host:port texts, "[v6]:port" included.
str hostport_host(const str& text);
str hostport_port(const str& text);  // empty when there is no port

// Numbers and bytes (uint_to_bytes_be is in encoding.h).
uint32_t hex_to_uint(const str& text);              // 0 for empty or non-hex text
str uint_to_hex_text(uint32_t value, int width);    // upper case; width > 0 pads or cuts
str uint64_to_bytes_be(uint64_t value, int digits);  // digits / 2 low bytes, most significant first
int32_t ms_text_to_seconds(const str& text);        // rounded half up
str increment_decimal_text(const str& text);        // "199" -> "200"; non-digit tail unchanged

// Secure random values.
// The source behind all of them: fills n bytes. The default reads the
// kernel's secure source; a test replaces it to feed chosen bytes, nothing
// else does.
extern void (*random_fill)(void* to, size_t n);
int32_t random_int();                              // 0 to 2147483647
str random_id(int n);                              // n characters of 0-9 and a-z
str random_bytes(int n);
uint32_t random_range(uint32_t low, uint32_t high);  // low <= r < high; needs high > low
// Sixteen lowercase hex digits, then "@pbx": a peer must not be able to
// guess the Call-ID of another call.
str generate_call_id();

// Text layout.
// Lines of at most `width` bytes where blanks allow, each ended by CR LF;
// list items ("- " or "o ") continue at their text's indentation.
str wrap_lines(const str& text, int width);
// Lines of at most `width` bytes ended by CR LF, continuations starting with
// two blanks (calendar folding); widths below 3 count as 3.
str fold_lines(const str& text, int width);
// Content of the first <name ...> ... </name> element, lower-cased.
str html_element_content(const str& text, const str& name);

// Networks.
// Whether the binary address matches an entry of the blank-separated list:
// "a.b.c.d/len", "v6/len", an exact address, or "localhost" (127.0.0.1).
// An entry whose prefix is not a number matches nothing and is logged.
bool address_in_networks(const str& address, const str& list);
// MAC address of an IPv4 neighbour as 12 upper-case hex digits, from the
// kernel's ARP table; empty when it is not there.
str arp_mac_of_address(const str& address);
