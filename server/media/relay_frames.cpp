#include "server/media/relay_frames.h"

frame_codec frame_codec_of_name(const str& name) {
  if (name.equals_cstring("PCMU/8000") || name.equals_cstring("PCMA/8000") ||
      name.equals_cstring("G722/8000"))
    return frame_codec::g711_g722;
  if (name.equals_cstring("G726-32/8000")) return frame_codec::g726;
  if (name.equals_cstring("G729/8000")) return frame_codec::g729;
  if (name.equals_cstring("GSM/8000")) return frame_codec::gsm;
  if (name.equals_cstring("opus/48000")) return frame_codec::opus;
  return frame_codec::other;
}
