#include "server/core/zip_pairs_standin.h"

void zip_pairs(std::vector<std::pair<str, str>>& pairs, const std::vector<str>& names,
               const std::vector<str>& values) {
  pairs.clear();
  for (size_t i = 0; i < names.size() && i < values.size(); ++i) pairs.emplace_back(names[i], values[i]);
}
