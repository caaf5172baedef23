#include "crypto/crc32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/str.h"
#include "tests/crypto/zlib_test_util.h"
#include "tests/support/python_peer.h"

using namespace zlib_test;

namespace {

TEST(Crc32, PublishedCheckValues) {
  EXPECT_EQ(crc32(str("123456789")), 0xCBF43926u);
  EXPECT_EQ(crc32(str()), 0u);
  EXPECT_EQ(adler32_update(1, "Wikipedia", 9), 0x11E60398u);
  EXPECT_EQ(adler32_update(1, "", 0), 1u);
}

// Sizes around the 8-byte steps of the CRC and the 5552-byte runs of the
// Adler sums; all-0xFF data drives the Adler sums to their largest values.
std::vector<std::string> checksum_inputs() {
  std::vector<std::string> inputs;
  uint32_t seed = 11;
  for (size_t n : {1, 7, 8, 9, 15, 16, 17, 63, 1000, 5551, 5552, 5553, 11104, 100003})
    inputs.push_back(random_bytes(n, seed++));
  inputs.push_back(std::string(5552 * 3 + 1, '\xff'));
  inputs.push_back(std::string(70000, '\xff'));
  return inputs;
}

TEST(Crc32, MatchesPythonZlib) {
  if (!python_peer::available()) GTEST_SKIP() << "python3 not installed";
  const std::vector<std::string> inputs = checksum_inputs();
  std::vector<std::string> out;
  ASSERT_TRUE(
      python_peer::run("import zlib\nout = zlib.crc32(data).to_bytes(4, 'big') + "
                       "zlib.adler32(data).to_bytes(4, 'big')",
                       inputs, out));
  for (size_t i = 0; i < inputs.size(); i++) {
    SCOPED_TRACE(inputs[i].size());
    const std::string& in = inputs[i];
    const uint32_t crc = crc32(from_std(in));
    const uint32_t adler = adler32_update(1, in.data(), in.size());
    char ours[8];
    for (int k = 0; k < 4; k++) {
      ours[k] = static_cast<char>(crc >> (24 - 8 * k));
      ours[4 + k] = static_cast<char>(adler >> (24 - 8 * k));
    }
    EXPECT_EQ(python_peer::to_hex(std::string(ours, 8)), python_peer::to_hex(out[i]));
    // Continuing the Adler sum over two parts gives the sum of the whole.
    const size_t half = in.size() / 3;
    EXPECT_EQ(
        adler32_update(adler32_update(1, in.data(), half), in.data() + half, in.size() - half),
        adler);
  }
}

}  // namespace
