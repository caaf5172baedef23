#include "server/media_files_standin.h"

#include "foundation/log.h"

void (*on_file_writer_request)(int kind, const str& file, bool flag) = nullptr;
void (*on_record_file)(const record_file& file, const char* event, const str& data) = nullptr;
bool (*audio_reader_load_hook)(const str& name, str& samples) = nullptr;

void fd_audio_prepare() {}

void audio_flush(const str& file) {
  if (on_file_writer_request) on_file_writer_request(file_request_flush, file, false);
}

void delete_something(const str& file, bool cache_only) {
  if (on_file_writer_request) on_file_writer_request(file_request_delete, file, cache_only);
}

void drop_file_stream(int32_t) {}

void (*on_file_append)(uint32_t id, const str& name, const str& data, bool create, bool last) = nullptr;

void append_something(uint32_t id, const str& extra, const str& name, const str& data, uint32_t format,
                      bool create, bool last, uint32_t total) {
  (void)extra;
  (void)format;
  (void)total;
  if (name.length() >= 1024 || data.length() > 131072) {
    if (should_log(log_cat_media, 4))
      log_add_message_global(log_cat_media, 4, 0,
                             str::format("Media: Append request for file %s failed because it cannot send %d bytes",
                                         fmt_str(name), fmt_int(data.length())),
                             str());
    return;
  }
  if (on_file_append) on_file_append(id, name, data, create, last);
}
