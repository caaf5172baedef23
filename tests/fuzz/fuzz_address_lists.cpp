// The settings that hold lists of addresses: the routing list, the DNS
// servers and the SIP watch list, each read from arbitrary text. Nothing
// crashes, and whatever is kept is a usable address: routes have a network
// and mask of one length (4 or 16 bytes) and a local address that is not an
// any address, DNS servers are 4 or 16 bytes, and the watch list matches
// no empty address.
//
// Byte 0 chooses the list (0 routes, 1 DNS servers, 2 watch list); the rest
// is the setting's text.
#include <cstdint>
#include <cstdlib>

#include "app/hooks.h"
#include "tests/support/server_settings.h"
#include "foundation/encoding.h"
#include "foundation/ip_address.h"
#include "foundation/net_info.h"
#include "foundation/str.h"
#include "server/sip_watchlist.h"

namespace {

bool usable(const str& address) { return address.length() == 4 || address.length() == 16; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 16384) return 0;
  static const bool configured = [] {
    install_hooks();  // as the running program has them
    return true;
  }();
  (void)configured;
  const str text(data + 1, static_cast<int32_t>(size - 1));
  switch (data[0] % 3) {
    case 0:
      update_ip_routing_list(text);
      for (const ip_route& route : routing_list) {
        if (!usable(route.network) || route.mask.length() != route.network.length()) abort();
        if (!usable(route.local) || is_any_address(route.local)) abort();
      }
      break;
    case 1:
      set_dns_servers(text);
      for (const str& server : get_dns_servers())
        if (!usable(server)) abort();
      break;
    default:
      set_server_setting(reg_log_sip_watchlist, text);
      if (sip_watchlist_match(str())) abort();
      for (const str& word : split_str(text, ' '))
        if (!word.empty() && !parse_ip_adr(word).empty() && !sip_watchlist_match(parse_ip_adr(word)))
          abort();
      break;
  }
  return 0;
}
