#include "pbx/cobj_phase_standin.h"

void (*cobj_segment_observer)(int32_t cobj) = nullptr;

void finish_cobj_segment(int32_t cobj) {
  if (cobj_segment_observer) cobj_segment_observer(cobj);
}
