#include "server/media_files_standin.h"

#include "foundation/log.h"

bool (*audio_reader_load_hook)(const str& name, str& samples) = nullptr;

void drop_file_stream(int32_t) {}

