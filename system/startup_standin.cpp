#include "system/startup_standin.h"

void load_failover() {}

void load_timezones() {}

void load_stats() {}

void start_performance_probe() {}

void start_system_timers() {}
