#include "foundation/pending_packet_ref.h"

pending_packet_ref::pending_packet_ref(const pending_packet_ref& other) : record_(other.record_) {
  if (record_) record_->ref_count++;
}

// The new reference is taken before the old one goes, so assigning a handle
// to the same record never frees it in between.
pending_packet_ref& pending_packet_ref::operator=(const pending_packet_ref& other) {
  pending_packet_count* old = record_;
  record_ = other.record_;
  if (record_) record_->ref_count++;
  if (old && --old->ref_count <= 0) delete old;
  return *this;
}

void pending_packet_ref::reset() {
  pending_packet_count* old = record_;
  record_ = nullptr;
  if (old && --old->ref_count <= 0) delete old;
}
