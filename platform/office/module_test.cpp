#include "platform/office/module.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>

namespace {

int LocalFunction() { return 1; }

TEST(ModulePathTest, NamesTheModuleHoldingAnAddress) {
  std::unique_ptr<char, decltype(&::free)> self(::realpath("/proc/self/exe", nullptr), &::free);
  ASSERT_TRUE(self);
  EXPECT_EQ(office::ModulePathOf(reinterpret_cast<const void*>(&LocalFunction)), self.get());

  // A function of a shared library gives that library's file, not ours.
  std::string libc = office::ModulePathOf(reinterpret_cast<const void*>(&::getpid));
  EXPECT_NE(libc, self.get());
  EXPECT_EQ(libc.front(), '/');
  EXPECT_NE(libc.find(".so"), std::string::npos);
}

TEST(ModulePathTest, AddressesOutsideEveryModuleGiveNothing) {
  int onStack = 0;
  EXPECT_EQ(office::ModulePathOf(nullptr), "");
  EXPECT_EQ(office::ModulePathOf(&onStack), "");
}

}  // namespace
