#include "app/up_handlers.h"

#include <gtest/gtest.h>

#include "bus/soap_dispatch.h"
#include "pbx/soap/registration.h"
#include "pbx/soap/trunks.h"
#include "pbx/soap/wrtc_dtls.h"
#include "server/dns/dns_intake.h"

namespace {

TEST(UpHandlers, RegistrationAndTrunkKindsReachTheirHandlers) {
  install_up_handlers();
  struct Case {
    int kind;
    void (*handler)(const str&);
  } cases[] = {
      {1, soap_admin_email},
      {3, process_trusted_address},
      {24, process_dns_result},
      {33, process_register_policy_request},
      {42, process_registration_ended},
      {43, process_register_request},
      {44, process_register_refresh},
      {47, process_rejected_certificate},
      {80, process_trunk_status},
      {82, process_ua_profile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(up_handlers[c.kind], c.handler);
  }
  // Down kinds of the same exchange have no control-side handler.
  for (int down : {13, 23, 41, 45, 48, 61, 76}) EXPECT_EQ(up_handlers[down], nullptr) << down;
}

// A browser leg's DTLS events (kind 25) reach the control side's engine;
// its output (kind 26) goes the other way only.
TEST(UpHandlers, BrowserDtlsEventsReachTheirHandler) {
  install_up_handlers();
  EXPECT_EQ(up_handlers[25], process_wrtc_dtls);
  EXPECT_EQ(up_handlers[26], nullptr);
}

}  // namespace
