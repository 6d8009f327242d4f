#include "host/explorer_commands.h"

#include <algorithm>

#include "platform/office/picture.h"
#include "platform/vcl/caption_fit.h"

namespace host {
namespace {

// Tool buttons are never narrower than this.
constexpr int kMinButtonWidth = 56;

std::u16string Caption(CommandBarControl* control) {
  BSTR caption = nullptr;
  control->get_Caption(&caption);
  std::u16string text = caption ? std::u16string(reinterpret_cast<const char16_t*>(caption)) : u"";
  SysFreeString(caption);
  return text;
}

bool IsOn(HRESULT (CommandBarControl::*get)(VARIANT_BOOL*), CommandBarControl* control) {
  VARIANT_BOOL on = VARIANT_FALSE;
  return SUCCEEDED((control->*get)(&on)) && on != VARIANT_FALSE;
}

std::vector<com::ComPtr<CommandBarControl>> Visible(CommandBarControls* controls) {
  std::vector<com::ComPtr<CommandBarControl>> result;
  int count = 0;
  if (!controls || FAILED(controls->get_Count(&count))) return result;
  for (int i = 1; i <= count; ++i) {
    com::ComPtr<CommandBarControl> c;
    if (SUCCEEDED(controls->get_Item(com::VariantI4(i), c.Put())) && c &&
        IsOn(&CommandBarControl::get_Visible, c.Get())) {
      result.push_back(c);
    }
  }
  return result;
}

// A menu caption: the access-key marker stays, an add-in's caption "-" is
// no separator.
std::u16string MenuCaption(CommandBarControl* control) {
  std::u16string text = Caption(control);
  return text == u"-" ? u"&-" : text;
}

// A picture's pixels as a bitmap; false when it holds none.
bool BitmapOf(IPictureDisp* picture, vcl::TBitmap* out) {
  int width = 0, height = 0;
  std::vector<std::uint32_t> argb;
  if (!picture || !office::PicturePixels(picture, &width, &height, &argb) || width <= 0 || height <= 0) return false;
  out->SetSize(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = argb[static_cast<std::size_t>(y * width + x)];
      out->Canvas->SetPixel(x, y, vcl::RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
    }
  }
  return true;
}

// The button's face in the list; -1 when it has none.
int FaceOf(CommandBarControl* control, vcl::TImageList* faces) {
  com::ComPtr<_CommandBarButton> button = com::ComPtr<CommandBarControl>(control).As<_CommandBarButton>();
  if (!button) return -1;
  com::ComPtr<IPictureDisp> picture, mask;
  button->get_Picture(picture.Put());
  button->get_Mask(mask.Put());
  vcl::TBitmap image, shape;
  if (!BitmapOf(picture.Get(), &image)) return -1;
  return faces->Add(&image, BitmapOf(mask.Get(), &shape) ? &shape : nullptr);
}

}  // namespace

std::u16string WithoutAccessKey(std::u16string_view caption) {
  std::u16string shown;
  for (char16_t c : caption) {
    if (c != u'&') shown += c;
  }
  return shown;
}

std::u16string ShownCaption(CommandBarControl* control) { return WithoutAccessKey(Caption(control)); }

std::vector<com::ComPtr<CommandBarControl>> VisibleControls(_CommandBars* bars, std::u16string_view barName) {
  if (!bars) return {};
  com::ComPtr<CommandBar> bar;
  VARIANT index = com::VariantBstr(barName);
  bars->get_Item(index, bar.Put());
  VariantClear(&index);
  com::ComPtr<CommandBarControls> controls;
  if (bar) bar->get_Controls(controls.Put());
  return Visible(controls.Get());
}

void FillMenu(vcl::TMenuItem* root, const std::vector<com::ComPtr<CommandBarControl>>& controls,
              const RunControl& run) {
  root->Clear();
  for (const com::ComPtr<CommandBarControl>& control : controls) {
    vcl::TMenuItem* item = root->Add();
    item->Caption = MenuCaption(control.Get());
    item->Enabled = IsOn(&CommandBarControl::get_Enabled, control.Get());
    VARIANT_BOOL group = VARIANT_FALSE;
    if (SUCCEEDED(control->get_BeginGroup(&group)) && group != VARIANT_FALSE && root->Count() > 1) {
      item->BeginGroup = true;
    }
    if (com::ComPtr<CommandBarPopup> popup = control.As<CommandBarPopup>()) {
      com::ComPtr<CommandBarControls> items;
      popup->get_Controls(items.Put());
      FillMenu(item, Visible(items.Get()), run);
    } else {
      item->OnClick = [run, control](vcl::TObject*) { run(control); };
    }
  }
}

int FillToolBar(vcl::TToolBar* toolBar, vcl::TImageList* faces,
                const std::vector<com::ComPtr<CommandBarControl>>& controls, const RunControl& run) {
  while (toolBar->ControlCount() > 0) toolBar->RemoveControl(toolBar->Controls(toolBar->ControlCount() - 1));
  faces->Clear();
  toolBar->Images = faces;
  int widest = kMinButtonWidth;
  std::vector<vcl::TToolButton*> buttons;
  for (const com::ComPtr<CommandBarControl>& control : controls) {
    if (control.As<CommandBarPopup>()) continue;
    VARIANT_BOOL group = VARIANT_FALSE;
    if (!buttons.empty() && SUCCEEDED(control->get_BeginGroup(&group)) && group != VARIANT_FALSE) {
      toolBar->Add<vcl::TToolButton>()->Style = vcl::tbsSeparator;
    }
    vcl::TToolButton* button = toolBar->Add<vcl::TToolButton>();
    button->Caption = ShownCaption(control.Get());
    button->Enabled = IsOn(&CommandBarControl::get_Enabled, control.Get());
    button->ImageIndex = FaceOf(control.Get(), faces);
    button->OnClick = [run, control](vcl::TObject*) { run(control); };
    widest = std::max(widest, vcl::CaptionWidth(*button));
    buttons.push_back(button);
  }
  toolBar->ButtonWidth = widest;
  int width = 0;
  for (int i = 0; i < toolBar->ControlCount(); ++i) width = std::max(width, toolBar->Controls(i)->Right());
  return width;
}

}  // namespace host
