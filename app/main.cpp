// Entry point of the tellmar server. Start-up proper (command line, daemon,
// threads, main loop) is built in app/; until then this runs in the
// foreground on the given working directory and waits to be stopped.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (!strcmp(argv[i], "--version")) {
      fprintf(stderr, "tellmar 0.1.0 built " __DATE__ "\n");
      return 0;
    }
    if (!strcmp(argv[i], "--dir") && i + 1 < argc) {
      if (argv[i + 1][0] && chdir(argv[i + 1]) != 0) {
        fprintf(stderr, "Could not change directory to %s\n", argv[i + 1]);
        return 1;
      }
      ++i;
    }
  }
  fprintf(stderr, "Starting up\n");
  signal(SIGHUP, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  for (;;) pause();
}
