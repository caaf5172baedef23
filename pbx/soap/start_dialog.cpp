#include "pbx/soap/start_dialog.h"

#include "bus/post_dialog.h"
#include "bus/soap_queues.h"
#include "pbx/call_expiry.h"

void post_start_multicast_dialog(int32_t domain_id, const str& call_id, const str& media_target,
                                 const str& display, const str& codec) {
  kadmel_post(build_start_multicast_dialog(domain_id, call_id, media_target, display, codec,
                                           get_max_call_duration(domain_id)));
}
