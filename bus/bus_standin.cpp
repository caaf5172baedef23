#include "bus/bus_standin.h"

void post_replicate_domains() {}

void process_soap(const str&) {}
