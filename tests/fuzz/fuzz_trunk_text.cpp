// Trunk texts are uploaded by domain administrators: any text must be read
// without fault, and it may change only the columns the text format names,
// never the trunk's domain, uuid or line secret, nor make another row.
#include <cstdint>
#include <cstdlib>

#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "foundation/run_mutexes.h"
#include "pbx/trunks/trunk_text.h"
#include "web/web_session_standin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 14) return 0;
  static const bool ready = [] {
    register_tables();
    for (table* t : {&trunks, &colines, &users, &user_alias, &domains}) {
      t->set_persist(false);
      t->set_on_change(nullptr);
    }
    return true;
  }();
  (void)ready;
  trunks.clear();
  const int32_t id = trunks.create_row(false);
  trunks.set(id, col_trunks_domain, str("3"), false, false);
  trunks.set(id, col_trunks_uuid, str("urn:uuid:1"), false, false);
  trunks.set(id, col_trunks_line, str("secretline"), false, false);
  web_session session;
  ctrl_run_mutex.lock("fuzz_trunk_text", 1);
  trunk_from_text(id, str(data, static_cast<int32_t>(size)), session);
  const str back = trunk_to_text(id);
  ctrl_run_mutex.unlock("fuzz_trunk_text", 1);
  if (trunks.row_count() != 1) abort();
  if (trunks.get(id, col_trunks_domain) != str("3") || trunks.get(id, col_trunks_uuid) != str("urn:uuid:1") ||
      trunks.get(id, col_trunks_line) != str("secretline"))
    abort();
  if (back.find(str("secretline")) >= 0) abort();
  return 0;
}
