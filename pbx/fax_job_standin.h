// Progress of a call's fax sending job: its history and, when the job
// ends, the fax report.
//
// Stand-in until fax sending jobs exist: there are no jobs, so nothing is
// kept or sent; the report goes to an observer that tests install (null in
// the program). Control side only (ctrl_run_mutex held).
#pragma once

#include <cstdint>

#include "foundation/str.h"

void fax_job_progress(int32_t cobj_id, const str& state, const str& page, const str& pages);

struct fax_job_report {
  int32_t cobj_id;
  str state, page, pages;
};
extern void (*fax_job_observer)(const fax_job_report& report);
