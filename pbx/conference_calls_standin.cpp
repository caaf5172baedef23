#include "pbx/conference_calls_standin.h"

void schedule_conference_calls() {}
