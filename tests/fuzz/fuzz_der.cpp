// DER from outside (certificates, keys and signatures of peers and uploads):
// every walk ends, every element taken lies inside the input and is shorter
// than what it was taken from, and a refused element empties its buffer.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "crypto/der.h"
#include "foundation/str.h"

namespace {

const char* input_begin = nullptr;
const char* input_end = nullptr;

void check_inside(const str& part) {
  if (part.empty()) return;
  if (part.data() < input_begin || part.data() + part.length() > input_end) abort();
}

void walk(str buffer, int depth) {
  if (depth > 64) return;
  while (buffer.length() >= 2) {
    const int32_t before = buffer.length();
    const int32_t size = der_element_size(buffer);
    // der_take with the tag of the next element (after zero bytes) reads
    // what der_next reads.
    str copy = buffer;
    uint32_t tag = 0;
    str content;
    der_next(buffer, tag, content);
    if (buffer.length() >= before) abort();
    check_inside(content);
    check_inside(buffer);
    if (tag == 0) {
      if (!content.empty()) abort();
      return;
    }
    if (size > 0 && copy.at(0) != 0 && size != before - buffer.length()) abort();
    str taken = der_take(copy, tag);
    if (taken != content || copy != buffer) abort();
    if (tag & 0x20) walk(content, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const str input(data, static_cast<int32_t>(size));
  input_begin = input.c_str();  // pinned, so parts can be located
  input_end = input_begin + input.length();
  walk(input, 0);
  for (uint32_t tag : {der_sequence, der_integer, der_utc_time, der_context_0}) {
    str buffer = input;
    const str content = der_take(buffer, tag);
    check_inside(content);
    if (content.length() >= input.length() && !input.empty()) abort();
  }
  return 0;
}
