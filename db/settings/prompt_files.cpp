// Known prompt files: an ordered set filled by the audio-language scan.
#include "db/settings/prompt_files.h"

#include <set>

#include "foundation/file_util.h"

namespace {

std::set<str>& known_prompts() {
  static std::set<str>* prompts = new std::set<str>;
  return *prompts;
}

str prompt_path(const str& name, const str& language) {
  return str::format("audio_%s/%s.wav", fmt_str(language), fmt_str(name));
}

}  // namespace

void register_prompt_file(const str& name, const str& language) {
  str path = prompt_path(name, language);
  // Reading the whole file, not just its size: a file that cannot be read
  // cannot be played either.
  if (!read_file(path, true).empty()) known_prompts().insert(path);
}

bool prompt_available(const str& file, const str& language) {
  str name = file.field(1, '/');
  if (name.empty()) {
    name = file;
  } else {
    int32_t dot = name.find_char('.');
    if (dot >= 0) name = name.left(dot);
  }
  return known_prompts().count(prompt_path(name, language)) != 0;
}

void clear_prompt_files() { known_prompts().clear(); }
