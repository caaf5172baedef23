#include "server/core/down_handlers.h"

#include "server/core/start_dialog.h"

const std::array<down_handler, 256> down_handlers = [] {
  std::array<down_handler, 256> t{};
  t[78] = soap_start_dialog_set;
  return t;
}();
