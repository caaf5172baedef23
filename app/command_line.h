// The command line of the tellmar process: the pass over its words, the
// values it leaves for the start-up, the usage text and the version report.
//
// The pass runs once, on the initial thread, before anything else; it sets
// the process-wide values below (and a few owned by other modules: settings
// file, corruption check, profiling thresholds, web directories, the daemon
// flag of program_info.h), which are only read afterwards.
#pragma once

#include <cstdint>

#include "foundation/program_info.h"
#include "foundation/str.h"

// Values the start-up takes from the command line.
struct start_options {
  int32_t http_port = 0;   // override of ip_http_port; 0 = none
  int32_t https_port = 0;  // override of ip_https_port; 0 = none
  int32_t ldap_port = 0;   // override of ip_ldap_port; 0 = none
  int32_t log_level = -1;  // level for every log category; negative = none
  str pid_file;            // where the daemon writes its process id; empty = none
  str key_log_destination;  // "address:port" for TLS key-log lines; empty = none
  bool respawn = false;
  bool show_dictionary = false;
  bool use_ipv4 = true;
  bool use_ipv6 = true;
};

extern str program_path;        // the first word of the command line
extern str server_dir;          // "" or a directory ending in "/"
extern bool slow_file_system;   // --flash; recorded only
extern bool core_dumps;         // --core

enum class command_line_result {
  start,      // go on with the start-up
  version,    // --version was reached: report and exit 0
  malformed,  // rejected word: report it with the usage text and exit 1
};

// Changes the working directory for --dir; false when it cannot be entered.
using enter_directory_fn = bool (*)(const char* path);
bool enter_directory(const char* path);

// Takes the words from argv[1] on, left to right; the first match of the
// option table acts, the last occurrence of an option wins. --dir changes
// the directory at once through enter. On malformed, rejected is the word.
command_line_result read_command_line(int argc, char** argv, start_options& options,
                                      str& rejected, enter_directory_fn enter = enter_directory);

// The usage text, every line ended by CR LF, as one write to stderr.
str usage_text();
void print_usage();

// "Version: <version> <platform>" and "Date: <Mon d yyyy>" on stderr, from
// program_info.h.
void print_version();
