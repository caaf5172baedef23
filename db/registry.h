// System settings: 423 numbered text values (index 0-422) with their
// defaults, read by index and written with the side effects that apply a
// new value to the running system (log file, levels and window, syslog
// destination, routing list, DNS servers).
//
// The values belong to the control side: writers hold ctrl_run_mutex, and
// control code reads through ctrl_read_registry. registry_value reads
// without any check, for the logging thread (log_keep); a str copy is taken
// under the pool lock, so it sees either the old or the new value.
//
// This version holds the settings that the logger and the network layer read;
// the catalogue of names, pbx.xml and the bus posting come with the settings
// subsystem.
#pragma once

#include "foundation/str.h"

constexpr int registry_size = 423;

// Setting numbers read by the foundation and the TLS layer.
enum registry_index : int {
  reg_random = 0,  // base64 of 16 random bytes: with the cell key mask, the cell key
  reg_log_filename = 1,
  reg_log_length = 2,
  reg_log_duration = 3,
  reg_log_keep = 4,
  reg_log_event_general = 11,  // 11-33: the log category levels
  reg_log_event_crm = 33,
  reg_key_log_file = 34,
  reg_ignore_wrong_domain = 67,
  reg_ignore_wrong_domain_sip_ldap = 68,
  reg_sys_adr = 78,
  reg_ip_routing_list = 95,
  reg_tls_rc4 = 99,
  reg_tls_min_version = 100,
  reg_tls_max_version = 101,
  reg_tlsc_min_version = 102,
  reg_tlsc_max_version = 103,
  reg_dtls_min_version = 104,
  reg_dtls_max_version = 105,
  reg_syslog_server_ip = 319,
  reg_thread_level = 376,
  reg_dns_server = 403,
  reg_tls_session_duration = 414,
};

// Copy of a setting's value; empty outside 0-422. No ownership check.
str registry_value(int index);
// The current value of a setting for control-side code; empty outside 0-422.
str ctrl_read_registry(int index);
// Stores a value and applies its side effect; outside 0-422 nothing happens.
// The save flag asks for the settings file to be written (not kept here yet).
void ctrl_write_registry(int index, const str& value, bool save);
// The log category that settings 11-33 set, or -1 for any other index.
int registry_log_category(int index);

// Saved rows carry object ids and are reported to the record hooks while
// set; the settings load sets it from setting replication_server.
extern bool replication_enabled;

// Not one of the numbered settings: 32 hex digits (16 bytes) combined with
// setting random into the key of encrypted table cells and secret settings.
// Changing it makes every stored encrypted value unreadable.
extern const char cell_key_mask_default[];
str ctrl_read_cell_key_mask();
void ctrl_write_cell_key_mask(const str& hex_digits);
