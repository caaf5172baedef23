// Stand-in until the queues between the halves exist: a posted message is
// dropped in both directions.
#include "bus/soap_queues.h"

void kadmel_post(const str&) {}
void out_post(const str&) {}
