#include "db/settings/number_masking.h"

#include "foundation/name_addr.h"

namespace {

// The last n characters; a text shorter than n counts as a whole.
str tail(const str& text, int32_t n) { return text.length() <= n ? text : text.right(n); }

// The text with its last n characters (all of it when shorter) replaced by mask.
str masked(const str& text, int32_t n, const str& mask) {
  return text.length() <= n ? mask : text.left(text.length() - n) + mask;
}

}  // namespace

str mask_party_digits(const str& party, int32_t n) {
  // A negative count would make no mask at all; treat it like "no masking".
  if (n <= 0) return party;
  name_addr na(party);
  ::uri& u = na.get_uri();
  const str number = u.user_or_number();
  const bool qualifies =
      number.at(0) == '+' ||
      (static_cast<int64_t>(number.length()) >= static_cast<int64_t>(n) + 3 && number.is_number());
  if (!qualifies) return party;
  // The count comes from a setting: an unbounded one would build a mask of
  // that many letters (a billion took seconds and gigabytes). Past the
  // number's length it hides nothing more.
  if (n > number.length()) n = number.length();
  const str mask = str::str_repeat('X', n);
  const str display = na.get_display_name();
  if (tail(display, n) == tail(number, n)) {
    na.set_display_name(masked(display, n, mask));
  } else {
    na.set_display_name(display);
  }
  // A tel: URI carries its number where a SIP URI has the host, so the
  // mask goes there; writing the user part would leave the number readable.
  if (u.get_scheme().equals_cstring("tel")) {
    u.set_host(masked(number, n, mask));
  } else {
    u.set_user(masked(number, n, mask));
  }
  return na.to_string();
}
