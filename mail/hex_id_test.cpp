#include "mail/hex_id.h"

#include <gtest/gtest.h>

namespace {

TEST(IsHexIdText, AcceptsEvenHexOnly) {
  EXPECT_TRUE(IsHexIdText("00"));
  EXPECT_TRUE(IsHexIdText("0123456789ABCDEFabcdef"));
  EXPECT_FALSE(IsHexIdText(""));
  EXPECT_FALSE(IsHexIdText("ABC"));      // odd length
  EXPECT_FALSE(IsHexIdText("0G"));       // not a digit
  EXPECT_FALSE(IsHexIdText("00 1"));
  EXPECT_FALSE(IsHexIdText(std::string_view("0\0", 2)));
}

}  // namespace
