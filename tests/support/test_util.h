// Small helpers shared by the test programs: conversions between str and
// std::string and binary addresses from their text; with temp_dir.h, the
// temporary directory and file helpers.
//
// Header-only and for tests alone (it reports through GoogleTest). Everything
// here is called from the test's own thread.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/str.h"
#include "tests/support/temp_dir.h"

inline std::string to_std(const str& s) {
  return std::string(s.data(), static_cast<size_t>(s.length()));
}

inline std::vector<std::string> to_std(const std::vector<str>& list) {
  std::vector<std::string> out;
  for (const str& s : list) out.push_back(to_std(s));
  return out;
}

inline str from_std(const std::string& s) { return str(s.data(), static_cast<int32_t>(s.size())); }

// The 4 or 16 bytes of an address as inet_pton reads its text: the reference
// for expected bytes. A text inet_pton refuses fails the test.
inline str address_of(const char* text) {
  unsigned char b[16];
  if (inet_pton(AF_INET, text, b) == 1) return str(b, 4);
  if (inet_pton(AF_INET6, text, b) == 1) return str(b, 16);
  ADD_FAILURE() << "bad address text " << text;
  return str();
}

// Whether a socket of this type can bind ::1 here (containers often lack it).
inline bool ipv6_loopback_usable(int socket_type = SOCK_DGRAM) {
  int fd = socket(AF_INET6, socket_type, 0);
  if (fd < 0) return false;
  sockaddr_in6 sa{};
  sa.sin6_family = AF_INET6;
  sa.sin6_addr = in6addr_loopback;
  bool ok = bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
  close(fd);
  return ok;
}
