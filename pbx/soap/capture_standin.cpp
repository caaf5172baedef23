#include "pbx/soap/capture_standin.h"

#include <ctime>

#include "bus/soap_message.h"
#include "bus/soap_queues.h"
#include "foundation/clock.h"

str pcap_directory_name() {
  time_t seconds = static_cast<time_t>(now_ms() / 1000);
  struct tm local {};
  localtime_r(&seconds, &local);
  return str::format("pcap/%04d%02d%02d/%02d%02d", fmt_int(local.tm_year + 1900), fmt_int(local.tm_mon + 1),
                     fmt_int(local.tm_mday), fmt_int(local.tm_hour), fmt_int(local.tm_min));
}

void post_set_pcap(const str& call_id, int32_t cobj_id, const str& directory) {
  str fields = soap_tlv(19, call_id) + soap_tlv_int(96, cobj_id);
  if (cobj_id > 0) fields += soap_tlv(111, directory);
  kadmel_post(soap_tlv(72, fields));
}
