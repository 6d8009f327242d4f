#include "platform/office/picture.h"

#include <gtest/gtest.h>

namespace {

TEST(PictureTest, CarriesItsPixels) {
  com::ComPtr<IPictureDisp> picture = office::NewPicture(1, 2, {0xFF112233u, 0x00FFFFFFu});
  ASSERT_TRUE(picture);
  int width = 0, height = 0;
  std::vector<std::uint32_t> argb;
  ASSERT_TRUE(office::PicturePixels(picture.Get(), &width, &height, &argb));
  EXPECT_EQ(width, 1);
  EXPECT_EQ(height, 2);
  EXPECT_EQ(argb, (std::vector<std::uint32_t>{0xFF112233u, 0x00FFFFFFu}));
  EXPECT_TRUE(picture.As<IDispatch>());
}

TEST(PictureTest, SizeMustMatchThePixels) {
  EXPECT_FALSE(office::NewPicture(2, 2, {1, 2, 3}));
  EXPECT_FALSE(office::NewPicture(-1, -1, {1}));
  EXPECT_FALSE(office::NewPicture(-2, -3, {1, 2, 3, 4, 5, 6}));
  EXPECT_TRUE(office::NewPicture(0, 0, {}));
  EXPECT_FALSE(office::PicturePixels(nullptr, nullptr, nullptr, nullptr));
}

}  // namespace
