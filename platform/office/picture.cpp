#include "platform/office/picture.h"

#include <utility>

namespace office {
namespace {

// Immutable once made, so it may be read from any thread.
class Picture final : public com::DispatchObject<IPictureDisp> {
 public:
  Picture(int width, int height, std::vector<std::uint32_t> argb)
      : width_(width), height_(height), argb_(std::move(argb)) {}

  const int width_;
  const int height_;
  const std::vector<std::uint32_t> argb_;

 private:
  ~Picture() override = default;
};

}  // namespace

com::ComPtr<IPictureDisp> NewPicture(int width, int height, std::vector<std::uint32_t> argb) {
  if (width < 0 || height < 0 ||
      argb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    return nullptr;
  }
  return com::ComPtr<IPictureDisp>::Adopt(new Picture(width, height, std::move(argb)));
}

bool PicturePixels(IPictureDisp* picture, int* width, int* height,
                   std::vector<std::uint32_t>* argb) {
  auto* p = dynamic_cast<Picture*>(picture);
  if (!p) return false;
  if (width) *width = p->width_;
  if (height) *height = p->height_;
  if (argb) *argb = p->argb_;
  return true;
}

}  // namespace office
