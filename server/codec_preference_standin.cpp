#include "server/codec_preference_standin.h"

#include "server/call_port/signalling_standin.h"
#include "server/standin_observer_standin.h"

void (*codec_preference_rebuild_observer)() = nullptr;

void build_codec_preference() {
  if (codec_preference_rebuild_observer) codec_preference_rebuild_observer();
}

void load_codec_preference() { standin_report("load_codec_preference", {}); }
