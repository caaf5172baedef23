#include "web/trunk_form.h"

#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/log.h"
#include "pbx/trunks/trunk_text.h"
#include "web/web_session_standin.h"

namespace {

str form_field(const std::map<str, str>& form, const char* name) {
  const auto it = form.find(str(name));
  return it == form.end() ? str() : it->second;
}

}  // namespace

void save_trunk_form(web_session& session, const std::map<str, str>& form) {
  const int32_t trunk_id = form_field(form, "trunk").to_int();
  const str domain_text = session.get(str("domain"));
  if (trunk_id <= 0 || !trunks.row_exists(trunk_id) || trunks.get(trunk_id, col_trunks_domain) != domain_text) {
    const int32_t domain_id = domain_text.to_int();
    const str text("Could not save trunk because it affects another domain");
    if (should_log(log_cat_webserver, 2)) log_add_message_global(log_cat_webserver, 2, domain_id, text, empty_str);
    if (domain_id > 0 && should_log_domain(log_cat_webserver, 2, domain_id))
      log_add_message_domain(log_cat_webserver, 2, domain_id, text, empty_str);
    return;
  }
  trunk_from_text(trunk_id, form_field(form, "text"), session);
}
