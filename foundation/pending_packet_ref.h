// pending_packet_ref: a counted handle to a pending (sent, awaiting answer)
// SIP packet. The record lives while the packet table, an armed timer or a
// caller holds a handle; the last handle to go frees it.
//
// The handle sees only the record's count and its virtual destructor
// (pending_packet_count), so timer callbacks in the lower layers can hold
// handles without knowing the SIP types and nothing here needs the server
// code to link. The record type itself is the SIP transport's
// (server/transport/pending_packet.h). Handles are used on the server side
// under srv_run_mutex, so the count is a plain integer.
#pragma once

#include <cstdint>

struct pending_packet_count {
  int32_t ref_count = 0;  // live handles; the last release deletes the record
  pending_packet_count() = default;
  pending_packet_count(const pending_packet_count&) = delete;
  pending_packet_count& operator=(const pending_packet_count&) = delete;
  virtual ~pending_packet_count() = default;
};

struct pending_packet;

class pending_packet_ref {
 public:
  pending_packet_ref() = default;
  // Takes a counted record of any type derived from pending_packet_count.
  template <typename Record>
  explicit pending_packet_ref(Record* record) : record_(record) {
    if (record_) record_->ref_count++;
  }
  pending_packet_ref(const pending_packet_ref& other);
  pending_packet_ref& operator=(const pending_packet_ref& other);
  ~pending_packet_ref() { reset(); }

  void reset();
  // The record as its own type; the type must be complete where this is used.
  template <typename Record = pending_packet>
  Record* get() const {
    return static_cast<Record*>(record_);
  }
  explicit operator bool() const { return record_ != nullptr; }
  bool operator==(const pending_packet_ref& other) const { return record_ == other.record_; }

 private:
  pending_packet_count* record_ = nullptr;
};
