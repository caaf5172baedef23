// Feeds arbitrary party texts (SIP name-addrs from call records and call
// objects) to the formatters that users see: masking, display text, local
// address, user part, date and duration. The first byte picks the masking
// count. Whatever the bytes, nothing may crash, a count of 0 must give the
// text back unchanged, and a masked party may not gain a line break.
#include <cstdint>
#include <cstdlib>

#include "db/accounts/display_texts.h"
#include "db/settings/number_masking.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  const int32_t n = data[0] % 12;
  const str party(data + 1, static_cast<int32_t>(size - 1));
  const str masked = mask_party_digits(party, n);
  if (n == 0 && !(masked == party)) abort();
  if (!(masked == party) && (masked.contains_char('\r') || masked.contains_char('\n'))) abort();
  format_party_display(party, 0, str("hint"));
  party_local_address(party, 0);
  get_uri_user(party);
  format_duration_hms(party);
  format_date_time(0, party, str("GMT"), true, true);
  return 0;
}
