// Feeds arbitrary bytes to the row-file readers: the cell splitter of both
// forms, the cell texts (decryption included), the map reader, and read_row
// through a real file into a table with indexed and encrypted columns.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "db/row_file.h"
#include "db/table.h"

namespace {

table& fuzz_table() {
  static table* t = [] {
    table* made = new table(false);
    made->add_column(str("a"), true);
    made->add_column(str("b"), false, true);
    made->add_column(str("_x"));
    char dir[] = "/tmp/fuzz_row_file_XXXXXX";
    if (!mkdtemp(dir)) abort();
    made->name = str(dir);
    atexit([] {
      std::string d(fuzz_table().name.c_str(), fuzz_table().name.length());
      unlink((d + "/1.xml").c_str());
      rmdir(d.c_str());
    });
    return made;
  }();
  return *t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  str text(data, static_cast<int32_t>(size));
  std::vector<row_cell> cells;
  const row_form form = parse_row_cells(text, str("fuzz"), cells);
  if (form == row_form_none && !cells.empty()) abort();
  for (const row_cell& cell : cells) row_cell_text(cell, form);
  parse_row_text(text);

  table& t = fuzz_table();
  const std::string path = std::string(t.name.c_str(), t.name.length()) + "/1.xml";
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) abort();
  if (size > 0 && fwrite(data, 1, size, f) != size) abort();
  fclose(f);
  read_row(t, 1);
  if (form == row_form_none && t.row_exists(1)) abort();
  load_row_file(t, 1, str("a"));
  t.delete_row(1);
  if (!t.indexes.at(0).empty()) abort();
  return 0;
}
