#include "provisioning/ring_tones_standin.h"

str internal_ring_tone() { return str(); }
