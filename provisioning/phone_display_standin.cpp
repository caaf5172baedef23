#include "provisioning/phone_display_standin.h"

#include "db/schema/tables.h"
#include "db/settings/registry.h"

str pretty_phone_number(int32_t, const str& number) { return number; }

str domain_local_number(int32_t, const str& number) { return number; }

str domain_global_number_ex(int32_t, int32_t, const str& number) { return number; }
str domain_global_number(int32_t, const str& number) { return number; }

str domain_web_language(int32_t domain_id) {
  const str own = domains.get(domain_id, str("lang_web"));
  if (!own.empty()) return own;
  return ctrl_read_registry(reg_language_web);
}

str to_global_number(const str&, const str&, const str& number) { return number; }
