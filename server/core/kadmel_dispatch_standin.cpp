#include "server/core/kadmel_dispatch_standin.h"

void (*down_handlers[down_kind_count])(const str& payload) = {};

void zip_pairs(std::vector<std::pair<str, str>>& pairs, const std::vector<str>& names,
               const std::vector<str>& values) {
  pairs.clear();
  for (size_t i = 0; i < names.size() && i < values.size(); ++i) pairs.emplace_back(names[i], values[i]);
}
