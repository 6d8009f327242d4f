#include "platform/vcl/imglist.h"

#include <QImage>
#include <QPainter>

namespace vcl {

TImageList::TImageList(TComponent* owner) : TComponent(owner) {}
TImageList::~TImageList() = default;

int TImageList::Add(const TBitmap* image, const TBitmap* mask) {
  Entry e;
  e.image = std::make_unique<TBitmap>(Width, Height);
  if (image) {
    QPainter p(&e.image->Image());
    p.drawImage(0, 0, image->Image());
  }
  if (mask) {
    e.mask = std::make_unique<TBitmap>(Width, Height);
    QPainter p(&e.mask->Image());
    p.drawImage(0, 0, mask->Image());
  }
  images_.push_back(std::move(e));
  return Count() - 1;
}

bool TImageList::GetBitmap(int index, TBitmap* out) const {
  if (!out || index < 0 || index >= Count()) return false;
  out->Assign(*images_[static_cast<std::size_t>(index)].image);
  return true;
}

const TBitmap* TImageList::Mask(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return images_[static_cast<std::size_t>(index)].mask.get();
}

void TImageList::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  images_.erase(images_.begin() + index);
}

void TImageList::Clear() { images_.clear(); }

}  // namespace vcl
