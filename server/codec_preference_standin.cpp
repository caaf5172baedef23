#include "server/codec_preference_standin.h"

#include "server/codecs/codec_registry.h"

void (*codec_preference_rebuild_observer)() = nullptr;

void build_codec_preference() {
  load_codec_preference();
  if (codec_preference_rebuild_observer) codec_preference_rebuild_observer();
}
