#include "db/database_load_standin.h"

#include "db/schema/tables.h"
#include "db/settings/settings_load.h"
#include "foundation/log.h"

str settings_file("pbx.xml");
bool check_database_corruption = true;

void load_database() {
  load_registry();
  register_tables();
}

void set_process_affinity() {
  if (should_log(log_cat_general, 2))
    log_add_message_global(log_cat_general, 2, 0, str("Setting process affinity is not supported"),
                           empty_str);
}
