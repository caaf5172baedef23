#include "web/translate_standin.h"

std::map<str, str> translations;

str translate_text(const str& page_file, const str& item, const str& language) {
  if (translations.empty()) return str();
  str key = page_file;
  key.append_char('/');
  key += item;
  key.append_char('/');
  key += language.empty() ? str("en") : language;
  auto it = translations.find(key);
  return it == translations.end() ? str() : it->second;
}
