#include "bus/post_maintenance.h"

#include "bus/soap_message.h"
#include "bus/soap_queues.h"
#include "bus/soap_tags.h"
#include "foundation/profiler.h"

str build_refresh_trunk_registration() { return soap_tlv(soap_kind_refresh_trunk_registration, str()); }

void post_refresh_trunk_registration() {
  static const str scope_name("Refresh trunk registration");
  profiling_scope scope(scope_name);
  kadmel_post(build_refresh_trunk_registration());
}

str build_reset() { return soap_tlv(soap_kind_reset, str()); }

void post_reset() { kadmel_post(build_reset()); }
