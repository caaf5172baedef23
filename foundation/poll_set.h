// poll_set: the descriptor set a socket-serving loop hands to poll on each pass.
//
// A loop clears the set, adds each descriptor it wants to hear about with read
// and/or write interest, waits with a time-out and then asks per descriptor
// whether it became readable or writable. The arrays are kept between passes
// (they only grow), so a pass allocates nothing once they have reached their
// size, and the answer for a descriptor is one index lookup.
//
// A poll_set is a plain value owned by the loop that uses it; one thread at a
// time.
#pragma once

#include <poll.h>

#include <cstdint>
#include <vector>

class poll_set {
 public:
  poll_set();
  poll_set(const poll_set& other) = default;
  poll_set& operator=(const poll_set& other) = default;

  // Forgets every descriptor; the arrays keep their sizes.
  void clear();
  // Adds a slot for the descriptor; a negative descriptor is ignored. Adding
  // a descriptor twice gives it two slots, and the later one answers.
  void add(int fd, bool read, bool write);
  // The poll result: slots with events, 0 on time-out, -1 on error. An empty
  // set sleeps for the time-out instead.
  int wait(int timeout_ms);
  bool readable(int fd) const;
  bool writable(int fd) const;

  uint32_t count;              // slots in use
  std::vector<pollfd> slots;   // the first count entries go to poll
  std::vector<int32_t> index;  // slot per descriptor value, -1 when absent

 private:
  bool returned(int fd, short event) const;
};
