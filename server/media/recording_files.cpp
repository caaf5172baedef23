#include "server/media/recording_files.h"

#include "foundation/profiler.h"
#include "server/call_port/call_port.h"

int32_t record_format_code(const str& format, const str& target) {
  if (target.empty()) return record_format_none;
  if (format.equals_cstring("true") || format.equals_cstring("gsm")) return record_format_gsm;
  if (format.equals_cstring("linear")) return record_format_linear;
  if (format.equals_cstring("linear2")) return record_format_linear2;
  return record_format_ulaw;
}

void call_port::add_record_file(const str& key, const str& name, int32_t format, int32_t limit, bool append) {
  static const profiler entry("add_record_file");
  profiler_stack_guard counted(entry);
  if (!name.empty()) {
    record_entry& recording = record_files[key];
    recording.format = format;
    recording.limit = limit > 0 ? limit : 0;
    recording.name = name;
    recording.append = append;
    // Opening closes what the entry had open (finishing and renaming it),
    // so a new name for the same key moves the recording to a new file.
    recording.file.open(static_cast<uint32_t>(domain_id), name, static_cast<uint32_t>(format),
                        static_cast<uint32_t>(recording.limit), append);
  } else if (auto found = record_files.find(key); found != record_files.end()) {
    found->second.file.close();
    record_files.erase(found);
  }
  determine_pt_mode();
}

void change_record_filename(call_port& port, const str& key, const str& name) {
  auto found = port.record_files.find(key);
  if (found != port.record_files.end()) found->second.file.set_final_name(name);
}

void update_connected_port(call_port& port) {
  if (port.rtp_destinations.size() == 1)
    set_connected_port(port, *port.rtp_destinations.begin());
  else
    port.connected_port = -1;
}

void set_connected_port(call_port& port, int32_t index) {
  if (index >= 0 && index < 1024) port.connected_port = index;
}
