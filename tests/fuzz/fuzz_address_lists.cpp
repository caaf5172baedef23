// The settings that hold lists of addresses: the routing list, the DNS
// servers and the SIP watch list, each read from arbitrary text. Nothing
// crashes, and whatever is kept is a usable address: routes have a network
// and mask of one length (4 or 16 bytes) and a local address that is not an
// any address, DNS servers are 4 or 16 bytes, and the watch list matches
// no empty address; every address literal matches, and words that are no
// address match nothing.
//
// Byte 0 chooses the list (0 routes, 1 DNS servers, 2 watch list); the rest
// is the setting's text.
#include <cstdint>
#include <cstdlib>

#include "app/hooks.h"
#include "db/settings/registry.h"
#include "foundation/encoding.h"
#include "foundation/ip_address.h"
#include "foundation/net_info.h"
#include "foundation/str.h"
#include "server/sip/sip_packet_log.h"

namespace {

bool usable(const str& address) { return address.length() == 4 || address.length() == 16; }

// An IPv4 or IPv6 literal, brackets allowed; host names are none.
bool address_literal(const str& word) {
  str bare = word;
  if (bare.length() > 2 && bare.at(0) == '[' && bare.at(bare.length() - 1) == ']')
    bare = bare.substr(1, bare.length() - 2);
  return bare.contains_char(':') ? !parse_ip_adr(bare).empty() : is_dotted_quad(bare);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 16384) return 0;
  static const bool configured = [] {
    install_hooks();  // the watch list reads its setting through them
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
      set_registry_value(reg_log_sip_watchlist, text);
      if (sip_watchlist_match(str())) abort();
      {
        bool any_literal = false;
        for (const str& word : split_str(text, ' ')) {
          if (word.empty() || !address_literal(word)) continue;
          any_literal = true;
          if (!sip_watchlist_match(parse_ip_adr(word))) abort();
        }
        // Words that are no address never match what the parser makes of them.
        if (!any_literal && sip_watchlist_match(parse_ip_adr(str("0.0.0.0")))) abort();
      }
      break;
  }
  return 0;
}
