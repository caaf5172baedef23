#include "server/call_port/call_port.h"

void call_port::start_fax(const str& file, bool use_t38) {
  t38.file = file;
  if (t38.running) return;
  t38.running = true;
  t38.use_t38 = use_t38;
}

void call_port::add_fax_page(const str& page, int32_t count) {
  if (t38.pages.empty() && count >= 1) t38.page_count = count;
  t38.pages.push_back(page);
}
