// Until numbers are put into context: the name-addr unchanged.
#include "pbx/number_context.h"

name_addr put_number_into_context(int32_t, int32_t, const name_addr& address) { return address; }
