#include "pbx/fax_job_standin.h"

void (*fax_job_observer)(const fax_job_report& report) = nullptr;

void fax_job_progress(int32_t cobj_id, const str& state, const str& page, const str& pages) {
  if (fax_job_observer) fax_job_observer({cobj_id, state, page, pages});
}
