// Logging by category and level: the system log, one log per domain, and the
// logging thread that writes system-log lines to the dated log file and to
// syslog.
//
// Callers test should_log (and should_log_domain for a domain above 0) before
// they format anything, then hand the text to log_add_message_global and
// log_add_message_domain:
//
//   if (should_log(log_cat_sip, 7))
//     log_add_message_global(log_cat_sip, 7, 0, str::format(...), empty_str);
//
// All log state is owned by this module and guarded by log_mutex (recursive),
// except the flags logging_enabled and log_to_console, which start-up sets.
// Any thread may add lines; the logging thread (run_logging_loop) is the only
// one that writes the file and sends to syslog, outside log_mutex.
#pragma once

#include <cstdint>
#include <ctime>
#include <deque>

#include "foundation/str.h"

class mutex;
class wakeup;

// Category numbers are fixed: settings, domain log settings and stored
// levels refer to them.
enum log_category_number : int {
  log_cat_general = 0,
  log_cat_sip = 1,
  log_cat_media = 2,
  log_cat_app = 3,
  log_cat_email = 4,
  log_cat_webserver = 5,
  log_cat_register = 6,
  log_cat_snmp = 7,
  log_cat_trunk = 8,
  log_cat_soap = 9,
  log_cat_prov = 10,
  log_cat_webclient = 11,
  log_cat_pstn = 12,
  log_cat_tls = 13,
  log_cat_ldap = 14,
  log_cat_packets = 15,  // no level of its own: logged whenever the log is on
  log_cat_config = 16,
  log_cat_acme = 17,
  log_cat_dns = 18,
  log_cat_bill = 19,
  log_cat_script = 20,
  log_cat_csta = 21,
  log_cat_crm = 22,
  log_cat_rps = 23,  // empty name
  log_category_count = 24,
};

struct log_entry {
  uint32_t level;
  uint32_t category;
  uint32_t domain;  // 0 = none
  uint64_t time;    // wall-clock ms
  str text;
  str extra;  // printed on its own line; usually empty
};

struct log_buffer {
  std::deque<log_entry> entries;  // oldest first
  uint64_t end_time = 0;          // wall-clock ms when the window closes; 0 = no window
  bool stopped = false;
  uint32_t level[log_category_count] = {};
  int32_t max_entries = 0;  // negative = no limit
  str last_text;
  str last_extra;
  int32_t repeats = 0;
  int32_t last_level = 0;
  int32_t last_category = 0;
  int32_t last_domain = 0;
};

extern mutex log_mutex;
extern log_buffer system_log;
extern wakeup log_wakeup;  // the logging thread sleeps on it
extern std::deque<log_entry> log_file_queue;  // lines waiting for the logging thread
extern bool logging_enabled;  // main sets it after reading the command line
extern bool log_to_console;   // foreground runs copy system-log lines to stderr

// Cheap tests made before any formatting.
bool should_log(int category, int level);
bool should_log_domain(int category, int level, int domain);

void log_add_message_global(int category, int level, int domain, const str& text,
                            const str& extra);
void log_add_message_domain(int category, int level, int domain, const str& text,
                            const str& extra);
// Store a line without repeat handling; the caller holds log_mutex.
void write_log_global(int level, int category, int domain, const str& text, const str& extra);
void write_log_domain(int level, int category, int domain, const str& text, const str& extra);

// "[level] YYYYMMDDhhmmss: text", then LF and extra when extra is not empty.
str format_log_line(int level, const str& text, const str& extra, const struct tm& local);

// Body of the logging thread. Runs until stop_logging_loop is called (at
// shut-down); lines queued before the stop are written first.
void run_logging_loop();
void stop_logging_loop();
// How many days of dated log files the logging thread keeps (setting
// log_keep): when it moves to a new file it removes the one of that many days
// back. Set once at start-up by the settings store's owner; the default keeps
// every file (0).
extern int64_t (*read_log_keep_days)();

void set_log_level(int category, const str& text);
void set_domain_log_level(int domain, int category, const str& text);
void set_log_length(int n);
void set_domain_log_length(int domain, int n);
void set_log_duration(const str& text, bool stop);
void set_domain_log_duration(int domain, const str& text, bool stop);
void set_log_file(const str& name);  // caller must not hold log_mutex
void set_log_to_console(bool on);
void set_syslog_server(const str& text);
void clear_log();
void clear_log(int domain);
void log_delete_domain(int domain);
int log_entries_size();  // caller holds log_mutex
log_buffer& system_log_buffer();
log_buffer& domain_log_buffer(int domain);  // created when absent; caller holds log_mutex

str log_category_name(int category);
int log_level_of(int category);
int effective_log_level(int category, int domain);

// The text a TCP or TLS connection logs for a SIP packet it sends; with
// rewrite, a NOTIFY of a refer event loses its body.
str sip_log_text(const str& packet, bool rewrite);
