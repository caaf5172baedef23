// Feeds arbitrary payloads to every decoder of the transcoding dispatch, as
// RTP from a peer reaches them: the first byte picks the codec and the
// 10-ms or whole hand-out. Whatever the bytes, decoding must not crash, and
// the samples handed out must stay within what a payload can carry.
#include <cstdint>
#include <cstdlib>

#include "server/codecs/codec_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  static codec_state state;
  const int32_t codecs[] = {codec_id_internal, codec_id_pcmu, codec_id_pcma, codec_id_gsm,
                            codec_id_g726,     codec_id_g722, codec_id_opus, codec_id_cn,
                            codec_id_l16,      codec_id_l16l, codec_id_l16b, -1};
  const int32_t codec = codecs[(data[0] & 0x7F) % (sizeof codecs / sizeof codecs[0])];
  const bool all = data[0] & 0x80;
  const str payload(data + 1, static_cast<int32_t>(size - 1));
  const str out = codec_decode(state, codec, payload, all);
  const int32_t most = 4 * payload.length() + 2 * 960 + 2 * 320 * (payload.length() / 33 + 1);
  if (out.length() > most) abort();
  if (codec != codec_id_internal && out.length() % 2 != 0) abort();  // internal passes bytes as they come
  while (!state.decoder_pending.empty())
    if (codec_next_10ms(state).length() > 160) abort();
  // The encoders take the bytes as samples.
  codec_encode(state, codec, payload);
  return 0;
}
