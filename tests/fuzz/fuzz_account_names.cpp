// Feeds arbitrary text to the readers of names that administrators type:
// MAC addresses of plug-and-play phones and the name keys of accounts.
// Whatever the bytes, nothing may crash, a MAC comes out as 12 upper-case
// hexadecimal digits or not at all, and normalising a MAC again keeps it.
#include <cstdint>
#include <cstdlib>

#include "db/accounts/account_macs.h"
#include "db/accounts/lookup.h"
#include "web/phone_number_standin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const str text(data, static_cast<int32_t>(size));

  const str mac = normalize_mac(text);
  if (!mac.empty()) {
    if (mac.length() != 12) abort();
    for (int32_t i = 0; i < 12; ++i) {
      const unsigned char c = mac.at(i);
      if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) abort();
    }
    if (normalize_mac(mac) != mac) abort();
  }

  const str key = clean_phone_number(1, text);
  is_valid_account_name(key);
  is_valid_domain_name(text.to_lower());
  return 0;
}
