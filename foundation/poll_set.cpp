#include "foundation/poll_set.h"

#include <errno.h>
#include <time.h>

poll_set::poll_set() : count(0) {}

void poll_set::clear() {
  // Only the descriptors of the slots in use can have an index entry, so
  // resetting those leaves the whole index at -1 without walking it.
  for (uint32_t i = 0; i < count; ++i) {
    int fd = slots[i].fd;
    if (fd >= 0 && static_cast<size_t>(fd) < index.size()) index[fd] = -1;
  }
  count = 0;
}

void poll_set::add(int fd, bool read, bool write) {
  if (fd < 0) return;
  if (count >= slots.size()) {
    size_t grown = slots.size() * 2;
    if (grown < 2) grown = 2;
    slots.resize(grown, pollfd{0, 0, 0});
  }
  pollfd& slot = slots[count];
  slot.fd = fd;
  slot.events = static_cast<short>((read ? POLLIN : 0) | (write ? POLLOUT : 0));
  slot.revents = 0;
  if (static_cast<size_t>(fd) >= index.size()) {
    size_t grown = index.size();
    while (static_cast<size_t>(fd) >= grown) grown = grown < 2 ? 2 : grown * 2;
    index.resize(grown, -1);
  }
  index[fd] = static_cast<int32_t>(count);
  ++count;
}

int poll_set::wait(int timeout_ms) {
  if (count < 1) {
    // Nothing to wait for: an empty set only paces the loop. A negative
    // time-out would sleep for ever, so it does not sleep at all.
    if (timeout_ms > 0) {
      timespec t;
      t.tv_sec = timeout_ms / 1000;
      t.tv_nsec = static_cast<long>(timeout_ms % 1000) * 1000000L;
      while (nanosleep(&t, &t) != 0 && errno == EINTR) {
      }
    }
    return 0;
  }
  return poll(slots.data(), count, timeout_ms);
}

bool poll_set::returned(int fd, short event) const {
  if (fd < 0 || static_cast<size_t>(fd) >= index.size()) return false;
  int32_t slot = index[fd];
  if (slot < 0 || static_cast<size_t>(slot) >= slots.size()) return false;
  return (slots[slot].revents & event) != 0;
}

bool poll_set::readable(int fd) const { return returned(fd, POLLIN); }
bool poll_set::writable(int fd) const { return returned(fd, POLLOUT); }
