// The ring-back of an account: the order of the four cells, the first pair
// only during a connected call, audio-file rows by number, and files that
// are missing, empty or written with a folder macro being passed over.
#include "pbx/ringback_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/pbx/routing_world.h"

namespace call_test {
namespace {

class ringback_file : public routing_world {
 protected:
  void SetUp() override {
    routing_world::SetUp();
    dir = std::filesystem::temp_directory_path() / ("ringback_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    d = named_domain("example.com");
    a = ext(d, "100");
  }
  void TearDown() override {
    std::filesystem::remove_all(dir);
    routing_world::TearDown();
  }
  std::string file(const char* name, size_t bytes = 44) {
    const std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
    return path;
  }
  int32_t audio(const std::string& path) { return row(audiofiles, {{&col_audiofiles_name, path}}); }
  std::string pick() { return t(get_ringback_file(a)); }
  std::filesystem::path dir;
  int32_t d = 0, a = 0;
};

TEST_F(ringback_file, ChoiceByCellsAndCallState) {
  const std::string user_busy = file("user_busy.wav"), domain_busy = file("domain_busy.wav");
  const std::string user_ring = file("user_ring.wav"), domain_ring = file("domain_ring.wav");
  const std::string empty = file("empty.wav", 0);
  const std::string gone = (dir / "gone.wav").string();
  const std::string row_ring = std::to_string(audio(user_ring));
  const std::string row_gone = std::to_string(audio(gone));
  struct ring_case {
    const char* name;
    bool connected;
    std::string user_rb, domain_rbb, user_rf, domain_rb;
    std::string expected;
  } cases[] = {
      {"nothing set", false, "", "", "", "", "$t/ringback.wav"},
      {"nothing set, in a call", true, "", "", "", "", "$t/ringback.wav"},
      {"rb only counts in a call", false, user_busy, domain_busy, "", "", "$t/ringback.wav"},
      {"in a call: the account's rb", true, user_busy, domain_busy, user_ring, domain_ring, user_busy},
      {"in a call: the domain's rbb next", true, "", domain_busy, user_ring, domain_ring, domain_busy},
      {"in a call, no busy tones: rf", true, "", "", user_ring, domain_ring, user_ring},
      {"the account's rf", false, user_busy, "", user_ring, domain_ring, user_ring},
      {"the domain's rb", false, "", "", "", domain_ring, domain_ring},
      {"rf by audio-file row", false, "", "", row_ring, domain_ring, user_ring},
      {"row with blanks and sign-free digits", false, "", "", " " + row_ring + " ", "", user_ring},
      {"row whose file was deleted", false, "", "", row_gone, domain_ring, domain_ring},
      {"row that does not exist", false, "", "", "99999", "", "$t/ringback.wav"},
      {"empty file", false, "", "", empty, domain_ring, domain_ring},
      {"missing file", true, gone, "", "", domain_ring, domain_ring},
      {"folder macro is never a file", false, "", "", "$t/ringback.wav", domain_ring, domain_ring},
  };
  const int32_t call_leg = row(legs, {{&col_legs_ext, n(a)}, {&col_legs_state, "ringing"}});
  for (const ring_case& c : cases) {
    SCOPED_TRACE(c.name);
    legs.set(call_leg, col_legs_state, str(c.connected ? "connected" : "ringing"), false, false);
    users.set(a, col_users_rb, str(c.user_rb.c_str()), false, false);
    domains.set(d, col_domains_rbb, str(c.domain_rbb.c_str()), false, false);
    users.set(a, col_users_rf, str(c.user_rf.c_str()), false, false);
    domains.set(d, col_domains_rb, str(c.domain_rb.c_str()), false, false);
    EXPECT_EQ(pick(), c.expected);
  }
}

TEST_F(ringback_file, UnknownAccountGetsTheTone) { EXPECT_EQ(t(get_ringback_file(424242)), "$t/ringback.wav"); }

}  // namespace
}  // namespace call_test
