#include "bus/file_delete_standin.h"

void (*on_post_delete_trunk)(const str& trunk_id) = nullptr;

void post_delete_trunk(const str& trunk_id) {
  if (on_post_delete_trunk) on_post_delete_trunk(trunk_id);
}
