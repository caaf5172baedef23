// Feeds arbitrary text to the readers of account setting values that come
// from forms and requests: wake-up times, timed flags and the password and
// PIN strength tests. Whatever the bytes, nothing may crash, a wake-up time
// is stored as "hour:minutes", a timed flag that is not a number is stored
// as given, and a text scores no more than its bytes allow.
#include <cstdint>
#include <cstdlib>

#include "db/accounts/account_settings.h"
#include "db/accounts/passwords.h"
#include "pbx/call_lookup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const str text(data, static_cast<int32_t>(size));

  str wakeup = normalize_wakeup_time(text);
  if (text.empty() != wakeup.empty()) abort();
  if (!wakeup.empty() && wakeup.find_char(':') < 0) abort();

  str flag = capture_setting_for_storage(text);
  if (!text.is_number() && flag != text) abort();
  capture_setting_active(text);
  capture_setting_active(flag);

  const str lower("abcdefghijklmnopqrstuvwxyz");
  int score = password_class_score(text, lower, 26);
  if (score < 0 || score > 26 * text.length()) abort();
  check_password_strength(text);
  check_pin_strength(text);
  return 0;
}
