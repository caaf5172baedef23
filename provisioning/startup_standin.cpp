#include "provisioning/startup_standin.h"

void load_ring_tones(const str&) {}

void load_dial_plans(const str&) {}
