// Files for tests: a temporary directory that removes itself with all it
// holds, reading and writing whole files, and splitting text into lines.
//
// Header-only and for tests alone (it reports through GoogleTest). A
// temp_dir belongs to the test that made it; everything here runs on the
// test's own thread.
#pragma once

#include <ftw.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

// The whole file; empty when it cannot be read.
inline std::string file_text(const std::string& path) {
  std::string text;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  fclose(f);
  return text;
}

// Writes the file whole; false when it cannot.
inline bool write_file_text(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  return fclose(f) == 0 && ok;
}

// The lines of a text, without their LF or CR LF endings.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
    at = end + 1;
  }
  return out;
}

// A fresh directory /tmp/<name>XXXXXX, removed with everything in it at
// remove() or when the object goes. enter() makes it the working directory
// until then, for code that writes files where the process runs.
class temp_dir {
 public:
  temp_dir() = default;
  explicit temp_dir(const char* name) { create(name); }
  ~temp_dir() {
    if (!remove()) ADD_FAILURE() << "could not remove " << path_;
  }
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;

  bool create(const char* name) {
    if (!remove()) return false;
    std::string pattern = std::string("/tmp/") + name + "XXXXXX";
    if (!mkdtemp(pattern.data())) return false;
    path_ = pattern;
    return true;
  }
  bool enter() {
    char cwd[PATH_MAX];
    if (path_.empty() || !getcwd(cwd, sizeof cwd)) return false;
    if (chdir(path_.c_str()) != 0) return false;
    old_cwd_ = cwd;
    return true;
  }
  // Back to the old working directory, then the tree goes; true when nothing
  // is left (also when there was nothing).
  bool remove() {
    bool ok = true;
    if (!old_cwd_.empty()) {
      ok = chdir(old_cwd_.c_str()) == 0;
      old_cwd_.clear();
    }
    if (path_.empty()) return ok;
    auto remove_one = [](const char* p, const struct stat*, int, struct FTW*) {
      return ::remove(p);
    };
    if (nftw(path_.c_str(), remove_one, 16, FTW_DEPTH | FTW_PHYS) != 0) return false;
    path_.clear();
    return ok;
  }

  // For a process that ends by exit() while the object lives, as the child
  // of a death test does (it runs the test from the start, so it makes a
  // directory of its own): the tree goes at exit all the same.
  void remove_at_exit() const {
    static std::vector<std::string> paths;
    if (paths.empty())
      atexit([] {
        for (const std::string& p : paths) {
          temp_dir gone;
          gone.path_ = p;
        }
      });
    paths.push_back(path_);
  }

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Writes name in the directory and returns its path.
  std::string write(const std::string& name, const std::string& text) const {
    std::string p = file(name);
    if (!write_file_text(p, text)) ADD_FAILURE() << "could not write " << p;
    return p;
  }
  std::string read(const std::string& name) const { return file_text(file(name)); }

 private:
  std::string path_;
  std::string old_cwd_;
};
