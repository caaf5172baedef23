#include "server/server_threads_standin.h"

#include <unistd.h>

void* file_writer_thread(void*) {
  for (;;) pause();
}
