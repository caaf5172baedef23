// Deleting a scheduled conference.
//
// Stand-in until the conference subsystem schedules conferences: deletes the
// `schedules` row only. Control side only (ctrl_run_mutex held).
#pragma once

#include <cstdint>

void delete_scheduled_conference(int32_t schedule);
