// Pictures for button faces and masks. A picture is a COM object that the
// command bars hold and hand back; the host draws the pixels it carries.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/com/com.h"

struct IPictureDisp : IDispatch {
  static constexpr IID kIid = com::Guid("6394A61C-64A1-4BF8-BA13-361C88E664DA");
  using Base = IDispatch;
};

namespace office {

// A picture of width x height pixels, 32-bit ARGB, row by row from the top.
// Null when a size is negative or argb does not hold width * height pixels.
com::ComPtr<IPictureDisp> NewPicture(int width, int height, std::vector<std::uint32_t> argb);

// The pixels of a picture made by NewPicture; false for any other picture.
bool PicturePixels(IPictureDisp* picture, int* width, int* height,
                   std::vector<std::uint32_t>* argb);

}  // namespace office
