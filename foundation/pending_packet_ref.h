// pending_packet_ref: a counted handle to a pending (sent, awaiting answer)
// SIP packet. The record lives while the packet table, an armed timer or a
// caller holds a handle; the last handle to go frees it.
//
// Kept apart from the record itself so that lower layers (timer callbacks)
// can hold handles without seeing the SIP message types; the counting, which
// needs the record, is defined with it (server/pending_packet.cpp). Handles
// are used on the server side under srv_run_mutex, so the count is a plain
// integer.
#pragma once

struct pending_packet;

class pending_packet_ref {
 public:
  pending_packet_ref() = default;
  explicit pending_packet_ref(pending_packet* record);
  pending_packet_ref(const pending_packet_ref& other);
  pending_packet_ref& operator=(const pending_packet_ref& other);
  ~pending_packet_ref() { reset(); }

  void reset();
  pending_packet* get() const { return record_; }
  explicit operator bool() const { return record_ != nullptr; }
  bool operator==(const pending_packet_ref& other) const { return record_ == other.record_; }

 private:
  pending_packet* record_ = nullptr;
};
