#include "pbx/conference_schedule_standin.h"

#include "db/schema/tables.h"

void delete_scheduled_conference(int32_t schedule) { schedules.delete_row(schedule); }
