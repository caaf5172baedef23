#include "bus/file_delete_standin.h"

namespace {

void no_report(int32_t, const str&) {}

}  // namespace

void (*after_file_deletion_posted)(int32_t domain, const str& file) = no_report;
void (*on_post_delete_file)(int32_t domain, const str& file) = nullptr;

void post_delete_file(int32_t domain, const str& file, bool) {
  if (on_post_delete_file) on_post_delete_file(domain, file);
  after_file_deletion_posted(domain, file);
}
