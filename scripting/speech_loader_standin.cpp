#include "scripting/speech_loader_standin.h"

#include "pbx/soap/media.h"

void (*on_load_speech)(const speech_request& request) = nullptr;

void load_speech(const speech_request& request) {
  if (on_load_speech) {
    on_load_speech(request);
    return;
  }
  speech_request_done(request, false);
}
