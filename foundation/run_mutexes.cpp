#include "foundation/run_mutexes.h"

mutex ctrl_run_mutex;
mutex srv_run_mutex;
