// System settings: the value array with the defaults the foundation reads,
// and the side effects of writes.
#include "db/registry.h"

#include "foundation/encoding.h"
#include "foundation/log.h"
#include "foundation/net_info.h"
#include "foundation/str_util.h"

namespace {

// Built on first use: the pool may not be ready while static constructors run.
str* settings() {
  static str* values = [] {
    str* v = new str[registry_size];
    // Not kept across runs until the settings file is: made once per process,
    // so encrypted cells written by this process read back.
    v[reg_random] = base64_encode(random_bytes(16), 65536);
    v[reg_log_length] = "100";
    v[reg_log_keep] = "3";
    for (int i = reg_log_event_general; i <= reg_log_event_crm; i++) v[i] = "5";
    v[reg_tls_rc4] = "false";
    v[reg_tls_min_version] = "tls10";
    v[reg_tls_max_version] = "max";
    v[reg_tlsc_min_version] = "tls10";
    v[reg_tlsc_max_version] = "max";
    v[reg_dtls_min_version] = "tls10";
    v[reg_dtls_max_version] = "max";
    v[reg_tls_session_duration] = "86400";
    return v;
  }();
  return values;
}

str& cell_key_mask() {
  static str* mask = new str(cell_key_mask_default);
  return *mask;
}

bool valid_index(int index) { return index >= 0 && index < registry_size; }

}  // namespace

int registry_log_category(int index) {
  static const signed char category_of[23] = {
      0, 1, 2, 3, 4, 5, 6, 7,  // 11-18
      14, 16,                  // 19 ldap, 20 config
      8, 9, 10, 11, 12, 13,    // 21-26
      17, 23, 18, 19, 20, 21, 22,  // 27-33
  };
  if (index < reg_log_event_general || index > reg_log_event_crm) return -1;
  return category_of[index - reg_log_event_general];
}

bool replication_enabled = false;

const char cell_key_mask_default[] = "5f3a91c27e04b8d6193ce7a2408b6df1";

str ctrl_read_cell_key_mask() { return cell_key_mask(); }

void ctrl_write_cell_key_mask(const str& hex_digits) { cell_key_mask() = hex_digits; }

str registry_value(int index) {
  if (!valid_index(index)) return str();
  return settings()[index];
}

str ctrl_read_registry(int index) {
  if (!valid_index(index)) return str();
  return settings()[index];
}

void ctrl_write_registry(int index, const str& value, bool save) {
  (void)save;
  if (!valid_index(index)) return;
  settings()[index] = value;
  switch (index) {
    case reg_log_filename:
      set_log_file(value);
      break;
    case reg_log_length:
      set_log_length(value.to_int());
      break;
    case reg_log_duration:
      set_log_duration(value, false);
      break;
    case reg_ip_routing_list:
      update_ip_routing_list(value);
      break;
    case reg_dns_server:
      set_dns_servers(value);
      break;
    case reg_syslog_server_ip:
      set_syslog_server(value);
      break;
    default: {
      int category = registry_log_category(index);
      if (category >= 0) set_log_level(category, value);
      break;
    }
  }
}
