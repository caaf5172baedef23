// Entry point of the tellmar server: reads the command line, starts the
// process (daemon, respawn supervisor, system log, logging), loads the data
// and turns the main thread into the control thread, which never returns.
#include <cstdio>

#include "app/command_line.h"
#include "app/control_start.h"
#include "app/startup.h"

int main(int argc, char** argv) {
  start_options options;
  str rejected;
  switch (read_command_line(argc, argv, options, rejected)) {
    case command_line_result::version:
      print_version();
      end_process(0);
    case command_line_result::malformed: {
      str word = rejected + byte_00;
      fprintf(stderr, "Error parsing %s\n", word.c_str());
      print_usage();
      end_process(1);
    }
    case command_line_result::start:
      break;
  }
  uint64_t start_ms = process_start(options, argc, argv);
  run_startup_sequence(options, start_ms);
  run_server();
}
