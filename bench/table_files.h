// Helpers of the benchmarks that build a large database on disk: counts from
// the environment, entering the scratch directory, and writing a filled
// in-memory table out as row files at once.
//
// Header-only, for the benchmark programs; single-threaded.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "db/row_file.h"
#include "db/table.h"
#include "foundation/str.h"

namespace bench_tables {

// The positive number in the variable, else the fallback.
inline int env_count(const char* name, int fallback) {
  const char* v = std::getenv(name);
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : fallback;
}

// Makes the directory when missing and works in it; aborts when it cannot.
inline void enter(const std::string& dir) {
  mkdir(dir.c_str(), 0700);
  if (chdir(dir.c_str()) != 0) {
    std::perror(dir.c_str());
    std::abort();
  }
}

inline std::string std_of(const str& s) { return std::string(s.data(), static_cast<size_t>(s.length())); }
inline str text_of(const std::string& s) { return str(s.data(), static_cast<int32_t>(s.size())); }

// Row files written plainly, without the sync of every save: the load reads
// them the same way and making millions of them stays quick.
inline void write_rows(const table& t) {
  mkdir(std_of(t.name).c_str(), 0700);
  for (int32_t id = t.first(); id != 0; id = t.next(id)) {
    const str text = build_row_file(t.binary, str(), t.columns, t.peek_row(id).cells, t.encrypted);
    FILE* f = std::fopen(std_of(row_file_path(t.name, id)).c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(text.data(), 1, static_cast<size_t>(text.length()), f);
    std::fclose(f);
  }
  FILE* f = std::fopen((std_of(t.name) + "/index.txt").c_str(), "wb");
  if (!f) std::abort();
  std::fprintf(f, "%d", t.next_id);
  std::fclose(f);
}

}  // namespace bench_tables
