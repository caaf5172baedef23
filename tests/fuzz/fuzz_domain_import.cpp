// Feeds arbitrary bytes to the domain import as the document of a backup
// archive (wrapped in a domain root half of the time, so that most inputs
// reach the element handlers) beside one numbered file. Nothing may crash or
// hang, no file may be written outside the media directories, and a refused
// archive may change no table.
#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "db/data/domain_import.h"
#include "db/data/tar.h"
#include "db/schema/catalogue.h"
#include "db/schema/tables.h"
#include "foundation/file_util.h"
#include "foundation/str.h"
#include "tests/fuzz/fuzz_work_dir.h"

namespace {

char work_dir[] = "/tmp/fuzz_domain_import_XXXXXX";

int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

void remove_work_dir() { nftw(work_dir, remove_entry, 16, FTW_DEPTH | FTW_PHYS); }

int32_t set_up() {
  if (!mkdtemp(work_dir)) abort();
  atexit(remove_work_dir);
  register_tables();
  for (const schema_table& each : schema_catalogue)
    if (each.memory) each.memory->set_persist(false);
  int32_t domain = domains.create_row(false);
  domains.set(domain, str("name"), str("fuzz.example"), false, false);
  return domain;
}

int32_t row_total() {
  int32_t n = 0;
  for (const schema_table& each : schema_catalogue)
    n += each.memory ? each.memory->row_count() : each.disk->size();
  return n;
}


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int32_t domain = set_up();
  static int runs = 0;
  if (size > 65536) return 0;
  in_work_dir inside(work_dir);
  if (++runs % 200 == 0) {
    for (const schema_table& each : schema_catalogue)
      if (each.memory && each.memory != &domains) each.memory->clear();
  }
  str document(data, static_cast<int32_t>(size));
  if (size > 0 && (data[0] & 1)) document = str("<domain>") + document + str("</domain>");

  tar_writer writer;
  writer.add_file(str("domain.xml"), document);
  writer.add_file(str("1"), str("RIFF"));
  std::vector<str> chunks;
  writer.finish(chunks);
  str archive;
  for (const str& c : chunks) archive += c;

  int32_t before = row_total();
  bool imported = import_domain(domain, archive);
  if (!imported && row_total() != before) abort();
  // Damaged archives are refused whole as well.
  if (archive.length() > 1536) {
    str cut = archive.left(archive.length() - 700);
    before = row_total();
    if (!import_domain(domain, cut) && row_total() != before) abort();
  }
  if (file_has_content(str("/tmp/fuzz_escape.wav"))) abort();
  return 0;
}
