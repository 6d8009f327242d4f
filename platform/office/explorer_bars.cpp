#include "platform/office/explorer_bars.h"

#include <initializer_list>

namespace office {
namespace {

using com::ComPtr;

// Built-in controls are numbered from here; 1 is the custom-control id.
constexpr int kFirstBuiltInId = 100;

ComPtr<CommandBar> AddBar(_CommandBars* bars, const char16_t* name, MsoBarPosition position,
                          bool menuBar) {
  VARIANT text = com::VariantBstr(name);
  ComPtr<CommandBar> bar;
  bars->Add(text, com::VariantI4(position), com::VariantBool(menuBar), com::VariantBool(false),
            bar.Put());
  VariantClear(&text);
  return bar;
}

ComPtr<CommandBarControl> AddControl(CommandBarControls* controls, MsoControlType type, int id,
                                     const char16_t* caption) {
  ComPtr<CommandBarControl> control;
  if (FAILED(controls->Add(com::VariantI4(type), com::VariantI4(id), com::VariantMissing(),
                           com::VariantMissing(), com::VariantBool(false), control.Put()))) {
    return nullptr;
  }
  BSTR text = SysAllocString(caption);
  control->put_Caption(text);
  SysFreeString(text);
  return control;
}

void AddButtons(CommandBar* bar, int* id, std::initializer_list<const char16_t*> captions) {
  ComPtr<CommandBarControls> controls;
  if (!bar || FAILED(bar->get_Controls(controls.Put()))) return;
  for (const char16_t* caption : captions) {
    AddControl(controls.Get(), msoControlButton, (*id)++, caption);
  }
}

}  // namespace

com::ComPtr<_CommandBars> NewExplorerCommandBars() {
  ComPtr<_CommandBars> bars = NewCommandBars();
  int id = kFirstBuiltInId;

  ComPtr<CommandBar> menu = AddBar(bars.Get(), kMenuBarName, msoBarTop, true);
  ComPtr<CommandBarControls> menuControls;
  menu->get_Controls(menuControls.Put());
  for (const char16_t* caption :
       {u"&File", u"&Edit", u"&View", u"&Go", u"&Tools", u"&Actions", u"&Help"}) {
    ComPtr<CommandBarControl> popup =
        AddControl(menuControls.Get(), msoControlPopup, id++, caption);
    ComPtr<CommandBarPopup> asPopup = popup.As<CommandBarPopup>();
    ComPtr<CommandBar> own;
    if (asPopup) asPopup->get_CommandBar(own.Put());
    AddButtons(own.Get(), &id, {u"Item 1", u"Item 2"});
  }
  AddButtons(AddBar(bars.Get(), kStandardBarName, msoBarTop, false).Get(), &id,
             {u"&New", u"&Print", u"&Delete", u"&Reply", u"Reply to A&ll", u"For&ward"});
  AddButtons(AddBar(bars.Get(), kAdvancedBarName, msoBarTop, false).Get(), &id,
             {u"Back", u"Forward", u"Up One Level"});
  AddBar(bars.Get(), kContextMenuName, msoBarPopup, false);
  SetContextMenuItems(bars.Get(), false);
  return bars;
}

void SetContextMenuItems(_CommandBars* bars, bool severalSelected) {
  if (!bars) return;
  VARIANT name = com::VariantBstr(kContextMenuName);
  ComPtr<CommandBar> bar;
  HRESULT hr = bars->get_Item(name, bar.Put());
  VariantClear(&name);
  if (FAILED(hr)) return;
  // The host may change its own menu whatever protection it shows add-ins.
  MsoBarProtection protection = msoBarNoProtection;
  bar->get_Protection(&protection);
  bar->put_Protection(msoBarNoProtection);
  ComPtr<CommandBarControls> controls;
  bar->get_Controls(controls.Put());
  int count = 0;
  controls->get_Count(&count);
  for (; count > 0; --count) {
    ComPtr<CommandBarControl> control;
    if (SUCCEEDED(controls->get_Item(com::VariantI4(1), control.Put()))) {
      control->Delete(com::VariantMissing());
    }
  }
  int id = 900;
  if (severalSelected) {
    AddButtons(bar.Get(), &id, {u"&Open Selected Items", u"&Print", u"&Delete", u"Mar&k as Read",
                                u"&Move to Folder..."});
  } else {
    AddButtons(bar.Get(), &id, {u"&Open", u"&Print", u"&Reply", u"Reply to A&ll", u"For&ward",
                                u"&Delete", u"&Move to Folder..."});
  }
  bar->put_Protection(protection);
}

}  // namespace office
