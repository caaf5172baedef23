#include "app/command_line.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "db/data/database_load.h"
#include "foundation/profiler.h"
#include "web/web_files_standin.h"

str program_path;
str server_dir;
bool slow_file_system = false;
bool core_dumps = false;

namespace {

using option_action = void (*)(start_options& options, const str& value);

// What a matched word does besides its action.
enum class option_kind { plain, change_directory, version };

struct option_entry {
  const char* word;
  bool takes_value;
  option_action action;  // null for the words handled in the pass itself
  option_kind kind;
};

bool is_true(const str& value) { return value.to_lower().equals_cstring("true"); }

// Matched in this order; the first match acts.
const option_entry option_table[] = {
    {"--http-port", true, [](start_options& o, const str& v) { o.http_port = v.to_int(); },
     option_kind::plain},
    {"--https-port", true, [](start_options& o, const str& v) { o.https_port = v.to_int(); },
     option_kind::plain},
    {"--ldap-port", true, [](start_options& o, const str& v) { o.ldap_port = v.to_int(); },
     option_kind::plain},
    {"--admin-dir", true, [](start_options&, const str& v) { set_admin_dir(v); },
     option_kind::plain},
    {"--user-dir", true, [](start_options&, const str& v) { set_user_dir(v); },
     option_kind::plain},
    {"--pnp-dir", true, [](start_options&, const str& v) { set_pnp_dir(v); }, option_kind::plain},
    {"--js-dir", true, [](start_options&, const str& v) { set_js_dir(v); }, option_kind::plain},
    {"--email-dir", true, [](start_options&, const str& v) { set_email_dir(v); },
     option_kind::plain},
    {"--log", true, [](start_options& o, const str& v) { o.log_level = v.to_int(); },
     option_kind::plain},
    {"--config", true, [](start_options&, const str& v) { settings_file = v; },
     option_kind::plain},
    {"--pidfile", true, [](start_options& o, const str& v) { o.pid_file = v; },
     option_kind::plain},
    {"--key-log-address", true,
     [](start_options& o, const str& v) { o.key_log_destination = v; }, option_kind::plain},
    {"--log-memory", true,
     [](start_options&, const str& v) { resource_log_memory = int64_t{v.to_int()} * 1024; },
     option_kind::plain},
    {"--log-time", true, [](start_options&, const str& v) { resource_log_time = v.to_int(); },
     option_kind::plain},
    {"--log-location", true,
     [](start_options&, const str& v) { resource_log_location = is_true(v); },
     option_kind::plain},
    {"--dir", true, nullptr, option_kind::change_directory},
    {"--serverdir", true,
     [](start_options&, const str& v) {
       // An empty value keeps the files in the working directory rather
       // than moving them to the root.
       server_dir = v;
       if (!v.empty() && v.at(v.length() - 1) != '/') server_dir.append_char('/');
     },
     option_kind::plain},
    {"--no-daemon", false, [](start_options&, const str&) { daemon_mode = false; },
     option_kind::plain},
    {"--respawn", false, [](start_options& o, const str&) { o.respawn = true; },
     option_kind::plain},
    {"--flash", false, [](start_options&, const str&) { slow_file_system = true; },
     option_kind::plain},
    {"--core", false, [](start_options&, const str&) { core_dumps = true; }, option_kind::plain},
    {"--ipv4", true, [](start_options& o, const str& v) { o.use_ipv4 = is_true(v); },
     option_kind::plain},
    {"--ipv6", true, [](start_options& o, const str& v) { o.use_ipv6 = is_true(v); },
     option_kind::plain},
    {"--profiling-threshold", true,
     [](start_options&, const str& v) { profiling_threshold = v.to_int(); }, option_kind::plain},
    {"--show-dict", false, [](start_options& o, const str&) { o.show_dictionary = true; },
     option_kind::plain},
    {"--ignore-corrupt", false,
     [](start_options&, const str&) { ignore_corrupt = true; }, option_kind::plain},
    {"--version", false, nullptr, option_kind::version},
    {"--", false, [](start_options&, const str&) {}, option_kind::plain},
};

// A value word matches only when a value follows it.
const option_entry* find_option(const char* word, bool has_next) {
  for (const option_entry& entry : option_table)
    if (strcmp(word, entry.word) == 0 && (!entry.takes_value || has_next)) return &entry;
  return nullptr;
}

const char usage_lines[] =
    "usage: tellmar\r\n"
    "--http-port <n>: set http port\r\n"
    "--https-port <n>: set https port\r\n"
    "--ldap-port <n>: set ldap port\r\n"
    "--admin-dir <dir>: Set directory for administrator web files\r\n"
    "--user-dir <dir>: Set directory for user web files\r\n"
    "--pnp-dir <dir>: Set directory for PnP files\r\n"
    "--js-dir <dir>: Set directory for JS files\r\n"
    "--email-dir <dir>: Set directory for email files\r\n"
    "--log: Set log level\r\n"
    "--config <f>: read configuration from file f\r\n"
    "--key-log-address <ip-adr:port>: Set IP address for logging TLS keys\r\n"
    "--log-memory: Set threshold for logging memory (in KB)\r\n"
    "--log-time: Set threshold for logging time (in ms)\r\n"
    "--log-location: Log last location\r\n"
    "--pidfile <f>: Write PID to file f\r\n"
    "--dir <dir>: Set root directory\r\n"
    "--serverdir <dir>: Set server-instance directory\r\n"
    "--no-daemon: Do not detach from tty\r\n"
    "--profiling-threshold: Set the profiling threshold (0..100)\r\n"
    "--respawn: Automatically respawn process after exit\r\n"
    "--flash: Assume slow file system\r\n"
    "--core: Enable core dumps\r\n"
    "--ipv4 <true|false>: Use IPv4\r\n"
    "--ipv6 <true|false>: Use IPv6\r\n"
    "--version: report version\r\n";

}  // namespace

bool enter_directory(const char* path) { return chdir(path) == 0; }

command_line_result read_command_line(int argc, char** argv, start_options& options,
                                      str& rejected, enter_directory_fn enter) {
  program_path = argc > 0 && argv[0] ? str(argv[0]) : str();
  for (int i = 1; i < argc; ++i) {
    const bool has_next = i + 1 < argc;
    const option_entry* entry = find_option(argv[i], has_next);
    if (!entry) {
      rejected = str(argv[i]);
      return command_line_result::malformed;
    }
    if (entry->kind == option_kind::version) return command_line_result::version;
    str value;
    if (entry->takes_value) value = str(argv[++i]);
    if (entry->kind == option_kind::change_directory) {
      // A directory that cannot be entered leaves the current one in place.
      if (!value.empty()) enter(argv[i]);
      continue;
    }
    entry->action(options, value);
  }
  return command_line_result::start;
}

str usage_text() { return str(usage_lines, static_cast<int32_t>(sizeof usage_lines - 1)); }

void print_usage() {
  fwrite(usage_lines, 1, sizeof usage_lines - 1, stderr);
  fflush(stderr);
}

void print_version() {
  str date = build_date();
  fprintf(stderr, "Version: %s %s\nDate: %.*s\n", tellmar_version, tellmar_platform,
          static_cast<int>(date.length()), date.data());
  fflush(stderr);
}
