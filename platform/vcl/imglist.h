// A list of same-sized pictures, each with an optional mask (black where the
// picture is opaque, white where it is transparent).
#pragma once

#include <memory>
#include <vector>

#include "platform/vcl/controls.h"
#include "platform/vcl/graphics.h"

namespace vcl {

class TImageList : public TComponent {
 public:
  explicit TImageList(TComponent* owner = nullptr);
  ~TImageList() override;

  int Width = 16;
  int Height = 16;
  int Count() const { return static_cast<int>(images_.size()); }

  // Copies the pictures in; returns the new index.
  int Add(const TBitmap* image, const TBitmap* mask = nullptr);
  // Copies picture `index` into `out` (sized to the list); false for a bad index.
  bool GetBitmap(int index, TBitmap* out) const;
  const TBitmap* Mask(int index) const;
  void Delete(int index);
  void Clear();

 private:
  struct Entry {
    std::unique_ptr<TBitmap> image;
    std::unique_ptr<TBitmap> mask;
  };
  std::vector<Entry> images_;
};

}  // namespace vcl
