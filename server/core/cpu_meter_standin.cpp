#include "server/core/cpu_meter_standin.h"

int32_t cpu_meter_standin_percent = 0;

int32_t srv_cpu_percent() { return cpu_meter_standin_percent; }
