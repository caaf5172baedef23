// Feeds arbitrary bytes to the resolv.conf reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/net_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  std::vector<str> servers;
  str domain;
  parse_resolv_conf(str(data, static_cast<int32_t>(size)), servers, domain);
  for (const str& server : servers)
    if (server.length() != 4 && server.length() != 16) abort();
  return 0;
}
