#include "cti/csta_standin.h"

void register_csta_columns() {}
