#include "pbx/number_formats_standin.h"

void (*trunk_context_number_observer)(int32_t trunk, const str& number) = nullptr;

str trunk_context_number(int32_t trunk, const str& number) {
  if (trunk_context_number_observer) trunk_context_number_observer(trunk, number);
  return number;
}
