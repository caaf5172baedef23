// The database load in its fixed order: settings, tables, rates, the
// corruption gate, logging, call state, the consistency check, the rebuild,
// then the services that read the loaded data.
#include "db/data/database_load.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "db/data/runtime_rebuild.h"
#include "db/data/sanity_check.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "db/settings/settings_load.h"
#include "foundation/log.h"
#include "foundation/net_info.h"
#include "foundation/program_info.h"
#include "foundation/utf8.h"
#include "pbx/cobj_timeouts.h"
#include "pbx/call_hangup.h"
#include "pbx/conference_calls_standin.h"
#include "pbx/rates_standin.h"
#include "web/system_files_standin.h"

bool ignore_corrupt = false;

namespace {

struct log_level_setting {
  int category;
  int setting;
};

// The order in which the categories take their levels from the settings.
constexpr log_level_setting log_level_settings[] = {
    {log_cat_general, reg_log_event_general},
    {log_cat_sip, reg_log_event_sip},
    {log_cat_media, reg_log_event_media},
    {log_cat_dns, reg_log_event_dns},
    {log_cat_acme, reg_log_event_acme},
    {log_cat_rps, reg_log_event_rps},
    {log_cat_bill, reg_log_event_billing},
    {log_cat_script, reg_log_event_script},
    {log_cat_csta, reg_log_event_csta},
    {log_cat_crm, reg_log_event_crm},
    {log_cat_app, reg_log_event_app},
    {log_cat_email, reg_log_event_email},
    {log_cat_webserver, reg_log_event_webserver},
    {log_cat_webclient, reg_log_event_webclient},
    {log_cat_register, reg_log_event_register},
    {log_cat_snmp, reg_log_event_snmp},
    {log_cat_ldap, reg_log_event_ldap},
    {log_cat_config, reg_log_event_config},
    {log_cat_trunk, reg_log_event_trunk},
    {log_cat_soap, reg_log_event_soap},
    {log_cat_prov, reg_log_event_tftp},
    {log_cat_pstn, reg_log_event_pstn},
    {log_cat_tls, reg_log_event_tls},
};

// Printed on standard output: it is the one start-up failure an operator
// is expected to act on from the console.
void refuse_corrupt_database() {
  static const char message[] =
      "Database seems to be corrupt. Run PBX with option --ignore-corrupt to proceed anyway\n";
  fputs(message, stdout);
  fflush(stdout);
  exit(1);
}

}  // namespace

bool pins_seem_corrupt(int32_t rows, int32_t invalid) {
  if (rows < 1) return false;
  // In 64 bits: 100 times a count near INT32_MAX does not fit in 32.
  return static_cast<int64_t>(invalid) * 100 / rows > 50;
}

bool database_seems_corrupt() {
  int32_t rows = 0;
  int32_t invalid = 0;
  for (int32_t id = extensions.first(); id != 0; id = extensions.next(id)) {
    ++rows;
    if (!is_valid_utf8(extensions.get(id, col_extensions_mb_pin))) ++invalid;
  }
  return pins_seem_corrupt(rows, invalid);
}

void apply_log_settings() {
  set_log_file(ctrl_read_registry(reg_log_filename));
  set_log_length(ctrl_read_registry(reg_log_length).to_int());
  set_log_duration(ctrl_read_registry(reg_log_duration), true);
  for (const log_level_setting& entry : log_level_settings)
    set_log_level(entry.category, ctrl_read_registry(entry.setting));
  set_log_level(log_cat_packets, str("5"));
  set_syslog_server(ctrl_read_registry(reg_syslog_server_ip));
  set_dns_servers(ctrl_read_registry(reg_dns_server));
}

void discard_call_state() {
  // The ids first: the release below needs them after the table is empty.
  std::vector<int32_t> old_legs;
  for (int32_t id = legs.first(); id != 0; id = legs.next(id)) old_legs.push_back(id);
  legs.clear();
  cobjs.clear();
  clear_cobj_timeouts();
  for (int32_t id : old_legs) release_colines(id);
}

void load_database() {
  load_registry();
  register_tables();
  load_rates();
  if (!ignore_corrupt && database_seems_corrupt()) refuse_corrupt_database();
  apply_log_settings();
  if (!daemon_mode) set_log_to_console(true);
  discard_call_state();
  database_sanity_check();
  rebuild_runtime_state();
  schedule_conference_calls();
  reload_system_file(ctrl_read_registry(reg_pnp_description));
}

void set_process_affinity() {
  if (should_log(log_cat_general, 2))
    log_add_message_global(log_cat_general, 2, 0, str("Setting process affinity is not supported"),
                           empty_str);
}
