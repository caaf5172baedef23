#include "db/settings/music_on_hold.h"

#include <gtest/gtest.h>

#include "db/data/moh_list.h"
#include "db/schema/tables.h"
#include "tests/support/test_util.h"

namespace {

class MusicOnHold : public ::testing::Test {
 protected:
  void SetUp() override {
    mohs.clear();
    domains.clear();
    mohs.set_persist(false);
    domains.set_persist(false);
  }
  void TearDown() override {
    mohs.clear();
    domains.clear();
  }
  // A mohs row; owner 0 means a source every domain may use.
  int32_t add_source(int32_t owner, const char* type, const char* file, const char* seek = "",
                     const char* volume = "") {
    const int32_t id = mohs.create_row(false);
    mohs.set(id, str("domain"), owner ? str::str_int(owner) : str(), false, false);
    mohs.set(id, str("type"), str(type), false, false);
    mohs.set(id, str("file"), str(file), false, false);
    mohs.set(id, str("seek"), str(seek), false, false);
    mohs.set(id, str("volume"), str(volume), false, false);
    return id;
  }
  int32_t add_domain(int32_t moh_choice) {
    const int32_t id = domains.create_row(false);
    domains.set(id, str("moh"), str::str_int(moh_choice), false, false);
    return id;
  }
  struct choice {
    std::string source;
    std::string seek;
    int32_t volume;
    int32_t row;
  };
  choice choose(int32_t domain) {
    str source("untouched"), seek("keep");
    int32_t volume = -7, row = -9;
    get_moh_source(domain, source, seek, volume, row);
    return {to_std(source), to_std(seek), volume, row};
  }
};

TEST(MusicOnHoldFormat, SourceTextPerKind) {
  struct {
    const char* type;
    const char* file;
    const char* expected;
  } cases[] = {
      {"wavein", "ignored.wav", "wavein"},
      {"rtp", "239.1.1.1:5000", "rtp:239.1.1.1:5000"},
      {"file", "moh2.wav", "file:moh2.wav"},
      {"http", "//radio/stream", "http://radio/stream"},
      {"", "x.wav", ":x.wav"},
      {"WaveIn", "y.wav", "WaveIn:y.wav"},  // exact comparison
      {"RTP", "1.2.3.4:5", "RTP:1.2.3.4:5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(to_std(format_moh_source(str(c.type), str(c.file))), c.expected);
  }
}

TEST_F(MusicOnHold, ChosenRowOfTheDomainOrSharedIsUsed) {
  const int32_t d = domains.create_row(false);
  add_source(0, "file", "shared.wav");
  const int32_t own = add_source(d, "file", "own.wav", "30", "12");
  const int32_t shared2 = add_source(0, "rtp", "239.1.1.1:5000");
  domains.set(d, str("moh"), str::str_int(shared2), false, false);
  choice c = choose(d);
  EXPECT_EQ(c.source, "rtp:239.1.1.1:5000");
  EXPECT_EQ(c.row, shared2);
  EXPECT_EQ(c.volume, -7) << "an empty volume keeps the caller's";
  EXPECT_EQ(c.seek, "");
  domains.set(d, str("moh"), str::str_int(own), false, false);
  c = choose(d);
  EXPECT_EQ(c.source, "file:own.wav");
  EXPECT_EQ(c.seek, "30");
  EXPECT_EQ(c.volume, 12);
  EXPECT_EQ(c.row, own);
}

TEST_F(MusicOnHold, ChoiceOfAnotherDomainsRowFallsBackToOwnLowest) {
  const int32_t d = domains.create_row(false);
  const int32_t other = domains.create_row(false);
  add_source(0, "file", "shared.wav");
  const int32_t foreign = add_source(other, "file", "foreign.wav");
  const int32_t own1 = add_source(d, "wavein", "a.wav");
  add_source(d, "file", "b.wav");
  domains.set(d, str("moh"), str::str_int(foreign), false, false);
  const choice c = choose(d);
  EXPECT_EQ(c.source, "wavein");
  EXPECT_EQ(c.row, own1);
}

TEST_F(MusicOnHold, NoChoiceUsesOwnThenSharedLowest) {
  const int32_t d = add_domain(0);
  const int32_t other = add_domain(0);
  add_source(other, "file", "foreign.wav");
  const int32_t shared = add_source(0, "file", "shared.wav");
  add_source(0, "file", "shared2.wav");
  choice c = choose(d);
  EXPECT_EQ(c.source, "file:shared.wav");
  EXPECT_EQ(c.row, shared);
  // A choice naming a row that does not exist is no choice.
  domains.set(d, str("moh"), str("999"), false, false);
  c = choose(d);
  EXPECT_EQ(c.row, shared);
  // A row's owner is compared as a number when the domain chose it.
  const int32_t padded = add_source(0, "file", "padded.wav");
  mohs.set(padded, str("domain"), str("0") + str::str_int(d), false, false);
  domains.set(d, str("moh"), str::str_int(padded), false, false);
  EXPECT_EQ(choose(d).row, padded);
}

TEST_F(MusicOnHold, NoRowsGivesDefaultFileAndKeepsOutputs) {
  const int32_t d = add_domain(5);
  choice c = choose(d);
  EXPECT_EQ(c.source, "moh.wav");
  EXPECT_EQ(c.seek, "keep");
  EXPECT_EQ(c.volume, -7);
  EXPECT_EQ(c.row, -9);
  // Only rows of another domain: still the default.
  add_source(d + 1, "file", "theirs.wav");
  c = choose(d);
  EXPECT_EQ(c.source, "moh.wav");
  EXPECT_EQ(c.row, -9);
  // Unknown domain 0 without shared rows too.
  EXPECT_EQ(choose(0).source, "moh.wav");
}

TEST_F(MusicOnHold, DefaultSourcesFromStartUpAreSharedFiles) {
  create_default_mohs();
  const int32_t d = add_domain(0);
  const choice c = choose(d);
  EXPECT_EQ(c.source, "file:moh.wav");
  EXPECT_EQ(c.row, mohs.first());
}

// Accounts that pick their own row use the same rule and fall back to the
// domain's source.
TEST_F(MusicOnHold, AccountChoiceUsesOwnershipRule) {
  const int32_t d = add_domain(0);
  const int32_t other = add_domain(0);
  const int32_t own = add_source(d, "rtp", "239.2.2.2:6000");
  const int32_t foreign = add_source(other, "file", "foreign.wav");
  const int32_t shared = add_source(0, "file", "shared.wav");
  EXPECT_TRUE(moh_row_usable(own, d));
  EXPECT_TRUE(moh_row_usable(shared, d));
  EXPECT_FALSE(moh_row_usable(foreign, d));
  EXPECT_FALSE(moh_row_usable(0, d));
  EXPECT_FALSE(moh_row_usable(12345, d));
}

}  // namespace
