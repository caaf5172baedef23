#include "db/accounts/domain_log_levels.h"

#include "bus/post_configuration.h"
#include "foundation/log.h"
#include "foundation/str_util.h"

void (*forget_domain_sip_log_hook)(int32_t domain) = nullptr;

namespace {

struct level_key {
  const char* key;
  int category;
};

// Category 15 (packets) and the categories from 17 on have no key.
const level_key level_keys[] = {
    {"general", log_cat_general},     {"sip", log_cat_sip},
    {"media", log_cat_media},         {"app", log_cat_app},
    {"email", log_cat_email},         {"webserver", log_cat_webserver},
    {"register", log_cat_register},   {"snmp", log_cat_snmp},
    {"trunk", log_cat_trunk},         {"soap", log_cat_soap},
    {"tftp", log_cat_prov},           {"webclient", log_cat_webclient},
    {"pstn", log_cat_pstn},           {"tls", log_cat_tls},
    {"ldap", log_cat_ldap},           {"config", log_cat_config},
};

const int max_domain_log_length = 500;

}  // namespace

void set_log_levels(int32_t domain, const str& text, bool flag) {
  for (const str& word : split_to_vector(text, ' ')) {
    const str key = word.field(0, '=');
    const str value = word.field_rest(1, '=');
    if (key.equals_cstring("length")) {
      // A negative length would mean "no limit" to the log, letting one
      // domain's settings lift the cap on its memory.
      int32_t length = value.to_int();
      if (length > max_domain_log_length) length = max_domain_log_length;
      if (length < 0) length = 0;
      set_domain_log_length(domain, length);
      continue;
    }
    if (key.equals_cstring("duration")) {
      set_domain_log_duration(domain, value, flag);
      continue;
    }
    for (const level_key& each : level_keys) {
      if (key.equals_cstring(each.key)) {
        set_domain_log_level(domain, each.category, value);
        break;
      }
    }
  }
  if (forget_domain_sip_log_hook) forget_domain_sip_log_hook(domain);
  post_sip_filter(domain, text);
}
