#include "server/sdp_standin.h"

str sdp::write(bool) const { return text_; }
