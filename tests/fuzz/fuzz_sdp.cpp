// Session description parser and writer on arbitrary text: no crash, the
// written text always ends with a line end, a description equals its copy,
// and writing keeps the number of media descriptions.
#include <cstdint>
#include <cstdlib>

#include "server/sip/sdp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  const str text(data, static_cast<int32_t>(size));
  const sdp d(text);
  const str with_keys = d.to_string(true);
  const str without_keys = d.to_string(false);
  if (with_keys.right(2) != crlf || without_keys.length() > with_keys.length()) abort();
  const sdp copy = d;
  if (!(copy == d)) abort();
  if (sdp(with_keys).media.size() != d.media.size()) abort();

  (void)d.get_audio_direction();
  (void)d.is_empty();
  (void)d.get_attribute(str("ice-ufrag"));
  (void)d.get_media_port(sdp_media_audio);
  for (const sdp_media& m : d.media) {
    (void)m.get_attribute(str("ice-pwd"));
    (void)m.get_attribute_list(str("crypto"));
    (void)m.get_rtpmap(0);
    (void)m.get_ptime();
  }
  sdp changed = d;
  changed.set_audio_direction(str("sendonly"));
  for (sdp_media& m : changed.media) {
    const size_t before = m.attributes.size();
    m.remove_rtpmap(m.formats.empty() ? 0 : m.formats[0].to_int());
    if (m.attributes.size() + 1 < before) abort();
  }
  return 0;
}
