// Feeds arbitrary words to the command-line pass: the input is cut at zero
// bytes into words (a zero byte cannot occur inside a real argument). The
// directory change is recorded instead of done.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace {
bool stay(const char*) { return true; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::vector<std::string> words{"tellmar"};
  std::string word;
  for (size_t i = 0; i < size && words.size() < 128; ++i) {
    if (data[i] == 0) {
      words.push_back(word);
      word.clear();
    } else {
      word.push_back(static_cast<char>(data[i]));
    }
  }
  if (!word.empty()) words.push_back(word);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  start_options options;
  str rejected;
  command_line_result result =
      read_command_line(static_cast<int>(words.size()), argv.data(), options, rejected, stay);
  if (result == command_line_result::malformed && rejected.empty() && !words.empty()) {
    // Only an empty word can be rejected as an empty text.
    bool has_empty = false;
    for (size_t i = 1; i < words.size(); ++i) has_empty |= words[i].empty();
    if (!has_empty) __builtin_trap();
  }
  return 0;
}
