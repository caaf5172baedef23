#include "server/core/registration_messages_standin.h"

#include "server/standin_observer_standin.h"

void out_admin_email(int32_t domain, const str& setting_name, const str& subject, const str& body,
                     const str& attachment) {
  standin_report("out_admin_email", {str::str_int(domain), setting_name, subject, body, attachment});
}

void out_ua_profile(const str& address, const str& mac, const str& vendor, const str& model,
                    const str& version) {
  standin_report("out_ua_profile", {address, mac, vendor, model, version});
}
