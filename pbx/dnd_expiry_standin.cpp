#include "pbx/dnd_expiry_standin.h"

void restore_dnd_expiry(int32_t account) { (void)account; }
