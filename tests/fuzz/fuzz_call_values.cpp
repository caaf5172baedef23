// Feeds arbitrary text to the readers of call-control values that come from
// tables and callers: money texts of rates and credit, the parts of
// recording file names, the name templates, and account templates. Whatever
// the bytes, nothing may crash, a money text reads back in the form it was
// written, a name part has no path separator, ".." or control character, and
// a name that passes the path test lies under "recordings/".
#include <cstdint>
#include <cstdlib>

#include "pbx/billing_standin.h"
#include "pbx/call_lookup.h"
#include "pbx/call_recording.h"
#include "pbx/recording_names_standin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const str text(data, static_cast<int32_t>(size));

  decimal d = decimal::parse(text);
  str money = d.format();
  if (decimal::parse(money).compare(d) != 0) abort();
  d.add(decimal::parse(str("0.05")));
  d.add(d);

  str part = recording_name_part(text);
  if (part.find(str("..")) >= 0 || part.contains_char('/') || part.contains_char('\\')) abort();
  for (int32_t i = 0; i < part.length(); ++i)
    if (part.at(i) < 0x20 || part.at(i) == 0x7f) abort();

  if (recording_path_is_safe(text) && text.left(11) != str("recordings/")) abort();
  str name = expand_recording_name(text, 0, 0, str("i"), part, part, str(), part, part, str(), true);
  recording_path_is_safe(name);

  expand_account_macros(text, 0, text);
  capture_setting_active(text);
  return 0;
}
