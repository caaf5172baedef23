#include "server/core/call_events_standin.h"

#include "bus/soap_message.h"
#include "bus/soap_queues.h"

void out_hangup(int32_t port, const str& hangup_type, const str& quality_report) {
  out_post(soap_tlv(18, soap_tlv_int(19, port) + soap_tlv(107, hangup_type) + soap_tlv(117, quality_report)));
}
