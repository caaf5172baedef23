// For fuzz targets whose code under test works on the current directory:
// an in_work_dir runs one input inside a scratch directory and returns to
// the caller's directory afterwards, or a fuzzer given a relative corpus
// path would lose its corpus.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

class in_work_dir {
 public:
  explicit in_work_dir(const char* scratch) : caller_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (caller_ < 0 || chdir(scratch) != 0) abort();
  }
  ~in_work_dir() {
    if (fchdir(caller_) != 0) abort();
    close(caller_);
  }
  in_work_dir(const in_work_dir&) = delete;
  in_work_dir& operator=(const in_work_dir&) = delete;

 private:
  int caller_;
};
