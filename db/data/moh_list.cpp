// Three rows, each complete and saved before the next.
#include "db/data/moh_list.h"

#include "db/schema/tables.h"

void create_default_mohs() {
  if (mohs.row_count() > 0) return;
  static const char* const files[] = {"moh.wav", "moh2.wav", "moh3.wav"};
  const str name("name");
  const str type("type");
  const str file("file");
  const str file_type("file");
  for (const char* f : files) {
    const str file_name(f);
    const int32_t id = mohs.create_row(false);
    mohs.set(id, name, file_name, false, false);
    mohs.set(id, type, file_type, false, false);
    mohs.set(id, file, file_name, false, false);
    mohs.save_row(id, false);
  }
}
