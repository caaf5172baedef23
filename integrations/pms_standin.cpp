#include "integrations/pms_standin.h"

void uhll_connect_all() {}
