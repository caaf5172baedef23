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
#include "server/call_port/signalling_standin.h"

bool fax_t38_offer_result = false;

void fax_take_answer(call_port& leg, const sdp&) {
  if (call_port_action_observer) call_port_action_observer(leg.port_index, str("fax_take_answer"));
}

bool fax_take_t38_offer(call_port& leg, const sdp&) {
  if (call_port_action_observer) call_port_action_observer(leg.port_index, str("fax_take_t38_offer"));
  return fax_t38_offer_result;
}
