#include "pbx/feature_code_standin.h"

void set_feature_code_state(int32_t, const str&, bool) {}
