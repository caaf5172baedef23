#include "app/up_handlers.h"

#include "bus/soap_dispatch_standin.h"
#include "pbx/soap/registration.h"
#include "pbx/soap/trunks.h"

// One line per kind.
void install_up_handlers() {
  up_handlers[1] = soap_admin_email;
  up_handlers[3] = process_trusted_address;
  up_handlers[33] = process_register_policy_request;
  up_handlers[42] = process_registration_ended;
  up_handlers[43] = process_register_request;
  up_handlers[44] = process_register_refresh;
  up_handlers[47] = process_rejected_certificate;
  up_handlers[80] = process_trunk_status;
  up_handlers[82] = process_ua_profile;
}
