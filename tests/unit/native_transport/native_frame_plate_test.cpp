/*
 * Checks the hex text that native_plate_hex makes of a byte sequence, including an empty one and
 * leading zeros.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "native_transport/native_plate.h"

namespace zarvi::native_transport {
namespace {

TEST(NativePlate, IsTwoLowerCaseDigitsPerByteInByteOrder) {
  struct Case {
    std::vector<unsigned char> bytes;
    std::string plate;
  };
  std::vector<unsigned char> hash(32);
  // Counts from 0xe0 up to 0xff, so 32 different bytes show any change of order.
  std::iota(hash.begin(), hash.end(), static_cast<unsigned char>(0xe0));
  const Case cases[] = {
      {{}, ""},
      {{0x00}, "00"},
      {{0x0f, 0x10, 0xab, 0xff}, "0f10abff"},
      {hash, "e0e1e2e3e4e5e6e7e8e9eaebecedeeeff0f1f2f3f4f5f6f7f8f9fafbfcfdfeff"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(native_plate_hex(c.bytes), c.plate);
  }
}

}  // namespace
}  // namespace zarvi::native_transport
