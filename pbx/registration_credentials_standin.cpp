#include "pbx/registration_credentials_standin.h"

void refresh_registration_credentials(int32_t) {}
