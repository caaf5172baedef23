#include "foundation/time_text.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "system/time_zone_standin.h"
#include "tests/support/log_capture.h"
#include "tests/support/python_peer.h"
#include "tests/support/test_util.h"

namespace {

TEST(TimeText, DurationsPrintAndReadBack) {
  struct {
    uint64_t ms;
    const char* text;
  } cases[] = {
      {0, "0.000"},          {5, "0.005"},         {12034, "12.034"},     {999, "0.999"},
      {1000, "1.000"},       {60010, "60.010"},    {4294967295999ull, "4294967295.999"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(to_std(format_time_ms(c.ms)), c.text);
    EXPECT_EQ(parse_time_ms(str(c.text)), c.ms);
  }
}

TEST(TimeText, ParseReadsMillisecondsAfterThePoint) {
  struct {
    const char* text;
    uint64_t ms;
  } cases[] = {
      {"7", 7000},     {"", 0},         {"1.5", 1005},    {"12.034", 12034}, {" 3.2", 3002},
      {"+4.1", 4001},  {"-4.1", 1},     {"x.y", 0},       {".5", 5000},      {"1..2", 1002},
      {"2.3.4", 2003}, {"1.2\r\n", 1002}, {"99999999999.0", 1215752191000ull}  // the seconds wrap at 32 bits,
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_time_ms(str(c.text)), c.ms);
  }
}

TEST(TimeText, TableCellHexIsLittleEndian) {
  struct {
    uint64_t value;
    const char* text;
  } cases[] = {
      {0, "0000000000000000"},
      {1, "0100000000000000"},
      {0x0123456789abcdefull, "efcdab8967452301"},
      {UINT64_MAX, "ffffffffffffffff"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(to_std(time_to_hex(c.value)), c.text);
    EXPECT_EQ(time_from_hex(str(c.text)), c.value);
  }
  EXPECT_EQ(time_from_hex(str("EFCDAB8967452301")), 0x0123456789abcdefull);
  // A 17th digit is ignored like any last odd digit of hex text.
  EXPECT_EQ(time_from_hex(str("0100000000000000z")), 1u);
  for (const char* bad : {"", "01", "010000000000000", "010000000000000000", "01000000000000g0",
                          "0x00000000000001", "01000000 0000000"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(time_from_hex(str(bad)), 0u);
  }
}

TEST(TimeText, AgreesWithPython) {
  std::mt19937_64 rng(5);
  std::string input;
  std::vector<uint64_t> values;
  for (int i = 0; i < 500; ++i) {
    uint64_t v = i % 3 == 0 ? rng() : rng() % 100000000000ull;
    values.push_back(v);
    input += std::to_string(v) + "\n";
  }
  std::vector<std::string> out = lines_of(python_peer::script_output(
      "import sys, struct\n"
      "for line in sys.stdin:\n"
      "    v = int(line)\n"
      "    print('%d.%03d %s' % ((v // 1000) & 0xffffffff, v % 1000, struct.pack('<Q', v).hex()))\n",
      input));
  ASSERT_EQ(out.size(), values.size()) << "python3 is needed";
  for (size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(to_std(format_time_ms(values[i])) + " " + to_std(time_to_hex(values[i])), out[i]);
    EXPECT_EQ(time_from_hex(time_to_hex(values[i])), values[i]);
  }
}

TEST(TimeText, LogLines) {
  log_capture log(8, 1000);
  log_scheduler_precision();
  log_tick(1);
  EXPECT_EQ(log.texts(),
            (std::vector<std::string>{"Scheduler precision is 0 us", "tick: 0100000000000000"}));
  set_log_level(log_cat_general, str("4"));
  clear_log();
  log_tick(2);
  log_scheduler_precision();
  EXPECT_EQ(log.count(), 0u);
}

// Garbage for the two readers: nothing crashes, and hex text that is not
// exactly 8 well-formed bytes reads as 0.
TEST(TimeText, ReadersSurviveGarbage) {
  std::mt19937 rng(3);
  const char alphabet[] = "0123456789abcdefABCDEFxyz.+- \r\n\t\0\xff";
  for (int i = 0; i < 5000; ++i) {
    std::string t;
    int n = static_cast<int>(rng() % 24);
    for (int k = 0; k < n; ++k) t.push_back(alphabet[rng() % (sizeof alphabet - 1)]);
    parse_time_ms(from_std(t));
    uint64_t v = time_from_hex(from_std(t));
    if (t.size() / 2 != 8) {
      EXPECT_EQ(v, 0u);
    }
    if (v) {
      str digits = from_std(t.substr(0, 16)).to_lower();
      EXPECT_EQ(time_to_hex(v), digits);
    }
  }
}

// Until the zone table exists, every zone is GMT: the breakdown must equal
// python's time.gmtime, and get_time must invert it like calendar.timegm.
TEST(TimeZoneStandIn, LocalTimeIsUtc) {
  std::mt19937 rng(11);
  std::vector<uint32_t> times = {0u, 951782400u, 951868800u, 4102444799u, 1709251199u, 1709251200u};
  while (times.size() < 2000) times.push_back(rng() % 4102444800u);  // to the end of 2099
  std::string input;
  for (uint32_t t : times) input += std::to_string(t) + "\n";
  std::vector<std::string> out = lines_of(python_peer::script_output(
      "import sys, time\n"
      "for line in sys.stdin:\n"
      "    t = int(line)\n"
      "    g = time.gmtime(t)\n"
      "    print(g.tm_year, (g.tm_wday + 1) % 7, g.tm_mon, g.tm_mday, g.tm_hour, g.tm_min, g.tm_sec,\n"
      "          (t // 86400 + 4) // 7)\n",
      input));
  ASSERT_EQ(out.size(), times.size()) << "python3 is needed";
  for (size_t i = 0; i < times.size(); ++i) {
    for (const char* zone : {"", "GMT", "Europe/Nowhere"}) {
      local_time lt = get_localtime3(times[i], str(zone));
      std::string mine = std::to_string(lt.year) + " " + std::to_string(lt.wday) + " " +
                         std::to_string(lt.month) + " " + std::to_string(lt.day) + " " +
                         std::to_string(lt.hour) + " " + std::to_string(lt.minute) + " " +
                         std::to_string(lt.second) + " " + std::to_string(lt.week);
      ASSERT_EQ(mine, out[i]) << times[i] << " zone " << zone;
      EXPECT_EQ(lt.offset, 0);
    }
    local_time lt = get_localtime3(times[i], str());
    if (lt.year >= 2000) {
      EXPECT_EQ(get_time(str(), lt.year, lt.month, lt.day, lt.hour, lt.minute, lt.second), times[i]);
    }
  }
  local_time leap = get_localtime3(951782400u, str("GMT"));  // 2000-02-29 00:00:00
  EXPECT_EQ(leap.month, 2);
  EXPECT_EQ(leap.day, 29);
  EXPECT_EQ(leap.wday, 2);
}

TEST(TimeZoneStandIn, GetTimeRejectsFieldsOutOfRange) {
  EXPECT_EQ(get_time(str(), 1999, 12, 31, 23, 59, 59), 0u);
  EXPECT_EQ(get_time(str(), 2100, 1, 1, 0, 0, 0), 0u);
  EXPECT_EQ(get_time(str(), 2024, 13, 1, 0, 0, 0), 0u);
  EXPECT_EQ(get_time(str(), 2024, 1, 32, 0, 0, 0), 0u);
  EXPECT_EQ(get_time(str(), 2024, 1, 1, 24, 0, 0), 0u);
  EXPECT_EQ(get_time(str(), 2024, 1, 1, 0, -1, 0), 0u);
  // 30 February of a common year is 2 March.
  EXPECT_EQ(get_time(str("GMT"), 2023, 2, 30, 0, 0, 0), get_time(str("GMT"), 2023, 3, 2, 0, 0, 0));
  EXPECT_EQ(get_time(str(), 2000, 1, 1, 0, 0, 0), 946684800u);
}

}  // namespace
