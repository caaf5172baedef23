// The up queue's scheduling is not built yet: the server side posts nothing
// up so far, so there is nothing to schedule.
#include "bus/soap_queues.h"

void out_flush() {}
