#include "app/startup.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "app/command_line.h"
#include "app/hooks.h"
#include "crypto/aes_ctr.h"
#include "crypto/default_certs.h"
#include "db/data/database_load.h"
#include "db/data/permission_migration.h"
#include "db/data/recording_upgrades.h"
#include "db/settings/cert_table.h"
#include "db/settings/registry.h"
#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/net_info.h"
#include "foundation/str_util.h"
#include "foundation/syslog_client.h"
#include "foundation/time_text.h"
#include "foundation/udp_socket.h"
#include "pbx/area_codes.h"
#include "pbx/startup_standin.h"
#include "provisioning/startup_standin.h"
#include "scripting/scripting_standin.h"
#include "server/codecs/codec_registry.h"
#include "server/listeners.h"
#include "server/call_port/port_table.h"
#include "pbx/sip_transmit/tunnel_setup.h"
#include "server/media_files.h"
#include "system/startup_standin.h"
#include "web/web_files_standin.h"

uint64_t start_time_ns = 0;

namespace {

constexpr int respawn_delay_s = 5;

void log_general(int level, const str& text) {
  if (should_log(log_cat_general, level))
    log_add_message_global(log_cat_general, level, 0, text, empty_str);
}

// Key-log lines carry the secrets of every TLS session: say so while it is on.
void warn_key_log(const str& where) {
  log_general(1, str::format("Warning: TLS key logging is on; session secrets go to %s",
                             fmt_str(where)));
}

// Descriptors 0-2 stay taken, so no file or socket opened later can end up
// where a stray write to a standard stream would corrupt it.
void standard_streams_to_null() {
  close(0);
  close(1);
  close(2);
  int fd = open("/dev/null", O_RDWR);
  if (fd < 0) return;
  while (fd < 2) fd = dup(fd);
  if (fd > 2) close(fd);
}

void write_pid_file(const str& path, pid_t pid) {
  if (path.empty()) return;
  str name = path + byte_00;
  int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return;
  str text = str::str_int(static_cast<int32_t>(pid));
  ssize_t written = write(fd, text.data(), static_cast<size_t>(text.length()));
  (void)written;
  close(fd);
}

void sleep_seconds(int seconds) {
  struct timespec left = {seconds, 0};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

str web_file(const str& name) {
  str timestamp;
  return load_web_file(name, timestamp, 0, 0);
}

str working_directory() {
  char buffer[1024];
  if (!getcwd(buffer, sizeof buffer)) return str();
  return str(buffer);
}

}  // namespace

void end_process(int status) {
  logging_enabled = false;
  exit(status);
}

void end_process_now(int status) {
  logging_enabled = false;
  _exit(status);
}

void daemonise(const str& pid_file) {
  standard_streams_to_null();
  pid_t child = fork();
  if (child < 0) end_process(2);
  if (child > 0) {
    write_pid_file(pid_file, child);
    end_process_now(0);
  }
}

std::vector<str> respawn_arguments(int argc, char** argv) {
  std::vector<str> words;
  if (argc < 1) return words;
  words.push_back(str(argv[0]));
  for (int i = 1; i < argc; ++i)
    if (strcmp(argv[i], "--respawn") != 0 && strcmp(argv[i], "--no-daemon") != 0)
      words.push_back(str(argv[i]));
  words.push_back(str("--no-daemon"));
  return words;
}

str respawn_program_file(const str& first_word) {
  if (first_word.at(0) == '/') return first_word;
  char target[1024];
  ssize_t n = readlink("/proc/self/exe", target, sizeof target - 1);
  if (n > 0) return str(target, static_cast<int32_t>(n));
  return first_word;
}

void respawn_supervisor(int argc, char** argv) {
  std::vector<str> words = respawn_arguments(argc, argv);
  std::vector<char*> arguments;
  for (const str& word : words) {
    str z = word + byte_00;
    arguments.push_back(strdup(z.c_str()));
  }
  arguments.push_back(nullptr);
  str program = respawn_program_file(words.empty() ? str() : words[0]) + byte_00;
  for (;;) {
    pid_t child = fork();
    if (child < 0) end_process(2);
    if (child == 0) {
      execv(program.c_str(), arguments.data());
      return;  // not executable: this child runs the server itself
    }
    while (wait(nullptr) < 0 && errno == EINTR) {
    }
    sleep_seconds(respawn_delay_s);
  }
}

void seed_random() {
  int fd = open("/dev/urandom", O_RDONLY);
  if (fd < 0) return;
  uint32_t seed = 0;
  for (int i = 0; i < 4; ++i) {
    unsigned char byte = 0;
    if (read(fd, &byte, 1) != 1) byte = 0;
    seed = (seed << 8) | byte;
  }
  close(fd);
  srand(seed);
}

void core_dump_hook() {}

bool ipv6_available() {
  udp_socket probe;
  bool opened = probe.open(0, str::str_repeat(0, 16), false);
  probe.close();
  return opened;
}

uint64_t process_start(const start_options& options, int argc, char** argv) {
  install_hooks();
  uint64_t start_ms = now_ms();
  if (daemon_mode) {
    daemonise(options.pid_file);
  } else {
    fputs("Starting up\n", stderr);
    fflush(stderr);
  }
  if (options.respawn) respawn_supervisor(argc, argv);
  seed_random();
  reserve_call_ports();
  open_system_log();
  syslog_message(str("Starting up"));
  media_tick_ns = 10000000;
  ipv4_enabled = options.use_ipv4;
  ipv6_enabled = options.use_ipv6;
  signal(SIGHUP, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  if (core_dumps) core_dump_hook();
  if (ipv6_enabled) ipv6_enabled = ipv6_available();
  logging_enabled = true;
  return start_ms;
}

void apply_log_level_override(int32_t level) {
  if (level < 0) return;
  str text = str::str_int(level);
  for (int category = 0; category < log_category_count; ++category) set_log_level(category, text);
}

void apply_port_overrides(const start_options& options) {
  if (options.http_port != 0)
    ctrl_write_setting(reg_ip_http_port, str::str_int(options.http_port));
  if (options.https_port != 0)
    ctrl_write_setting(reg_ip_https_port, str::str_int(options.https_port));
  if (options.ldap_port != 0)
    ctrl_write_setting(reg_ip_ldap_port, str::str_int(options.ldap_port));
}

void log_startup_duration(uint64_t start_ms, uint64_t now) {
  int seconds = ms_diff_s(now, start_ms);
  if (seconds > 9) log_general(1, str::format("Starting up took %d seconds", fmt_int(seconds)));
}

void warn_if_key_log_file() {
  str file = ctrl_read_registry(reg_key_log_file);
  if (!file.empty()) warn_key_log(file);
}

bool parse_key_log_destination(const str& text, ip_endpoint& destination) {
  str host = hostport_host(text);
  if (host.empty() || is_host_name(host)) return false;
  str address = parse_ip_adr(host);
  int32_t port = hostport_port(text).to_int();
  if (address.empty() || port < 1 || port > 65535) return false;
  if (address == str::str_repeat(0, 4)) return false;
  destination = ip_endpoint(address, port);
  return true;
}

void open_key_log_destination(const str& text) {
  ip_endpoint destination;
  if (!parse_key_log_destination(text, destination)) {
    log_general(1, str::format("Cannot parse key logging destination %s", fmt_str(text)));
    return;
  }
  // The socket's family follows the destination's, or nothing could be sent.
  key_log_socket.open(0, str::str_repeat(0, destination.address.length()), true);
  key_log_socket.set_destination(destination);
  warn_key_log(destination.to_string());
}

void run_startup_sequence(const start_options& options, uint64_t start_ms) {
  load_dictionary(options.show_dictionary);
  aes_cm_build_tables();
  load_failover();
  // Before the load: its repairs may save rows, which drops the old columns.
  capture_legacy_permissions();
  load_database();
  init_scripting();
  apply_log_level_override(options.log_level);
  apply_port_overrides(options);
  log_general(1, str::format("Starting up version %s", fmt_cstring(tellmar_version)));
  log_startup_duration(start_ms, now_ms());
  load_timezones();
  load_stats();
  check_recording_timestamps();
  log_general(7, str("Checked recording timestamps"));
  init_ip();
  init_codecs();
  load_ring_tones(web_file(ctrl_read_registry(reg_ring_description)));
  load_dial_plans(web_file(ctrl_read_registry(reg_dialplan_description)));
  load_area_codes(web_file(str("areacodes.xml")));
  load_wakeup_list();
  log_general(7, str("Loaded wakeup list"));
  load_default_certificates();
  load_certificate_table(false);
  log_general(7, str("Loaded certificates"));
  warn_if_key_log_file();
  js_pbx_init();
  post_all_settings();
  load_buttons();
  log_general(7, str("Loaded buttons"));
  log_scheduler_precision();
  log_general(1, str::format("Working Directory is %s", fmt_str(working_directory())));
  load_dict_json();
  start_time_ns = now_ns();
  migrate_permissions_to_groups();
  setup_tunnel();
  if (!options.key_log_destination.empty()) open_key_log_destination(options.key_log_destination);
}
