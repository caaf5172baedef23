// Feeds arbitrary text to the two readers of administrator-written account
// texts: the duration parser and a domain's log-level words. Whatever the
// bytes, nothing may crash, a duration without a unit letter reads as the
// plain number, and no text lifts a domain log's length above its cap.
#include <cstdint>
#include <cstdlib>

#include "db/accounts/account_kinds.h"
#include "db/accounts/domain_log_levels.h"
#include "foundation/log.h"
#include "foundation/mutex.h"
#include "tests/support/down_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const str text(data, static_cast<int32_t>(size));

  const int32_t seconds = parse_duration_seconds(text);
  const str trimmed = text.trim_set(white_space);
  const unsigned char last = trimmed.at(trimmed.length() - 1);
  if (last >= '0' && last <= '9' && seconds != trimmed.to_int()) abort();

  constexpr int32_t domain = 9977;
  set_log_levels(domain, text, (size & 1) != 0);
  {
    mutex_guard g(log_mutex, "fuzz_duration_log_levels");
    const int32_t length = domain_log_buffer(domain).max_entries;
    if (length < 0 || length > 500) abort();
  }
  take_down_messages();
  return 0;
}
