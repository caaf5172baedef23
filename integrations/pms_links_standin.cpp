// PMS links: no link is configured until the hotel PMS exists.
#include "integrations/pms_links_standin.h"

#include "foundation/clock.h"
#include "foundation/log.h"

std::map<int32_t, pms_link> pms_links;

namespace {

void pms_reconnect(int32_t number) { (void)number; }

}  // namespace

void pms_on_input(pms_link& link, const str& data) { link.input += data; }

void pms_on_closed(pms_link& link) {
  link.socket.close();
  if (should_log(log_cat_general, 5))
    log_add_message_global(log_cat_general, 5, 0, str("PMS: Connection closed"), empty_str);
  link.reconnect_timer.callback(ctrl_timer_queue, seconds_to_ns(60), callback_argument(pms_reconnect, link.number));
}
