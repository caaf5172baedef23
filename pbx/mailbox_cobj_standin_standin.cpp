#include "pbx/mailbox_cobj_standin.h"

void mailbox_cobj::start(int32_t, int32_t) {}
void mailbox_cobj::receive_fax() {}
