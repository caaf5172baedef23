// The watch list, cached as raw addresses until the setting text changes.
#include "server/sip_watchlist.h"

#include <vector>

#include "bus/setting_numbers.h"
#include "foundation/ip_address.h"
#include "foundation/str_util.h"
#include "server/core/server_settings.h"

bool sip_watchlist_match(const str& address) {
  static str* cached_text = new str();
  static std::vector<str>* cached = new std::vector<str>();
  str text = srv_read_registry(reg_log_sip_watchlist);
  if (text != *cached_text) {
    *cached_text = text;
    cached->clear();
    for (const str& word : split_to_vector(text, ' ')) {
      str address = parse_ip_adr(word);
      if (!address.empty()) cached->push_back(address);
    }
  }
  for (const str& a : *cached)
    if (a == address) return true;
  return false;
}
