#include "platform/office/explorer_bars.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using com::ComPtr;

std::u16string Caption(CommandBarControl* control) {
  BSTR text = nullptr;
  if (!control || FAILED(control->get_Caption(&text))) return u"<none>";
  std::u16string s(text ? text : u"", SysStringLen(text));
  SysFreeString(text);
  return s;
}

ComPtr<CommandBar> Bar(_CommandBars* bars, int index) {
  ComPtr<CommandBar> bar;
  EXPECT_EQ(bars->get_Item(com::VariantI4(index), bar.Put()), S_OK);
  return bar;
}

ComPtr<CommandBarControl> Item(CommandBar* bar, int index) {
  ComPtr<CommandBarControls> controls;
  bar->get_Controls(controls.Put());
  ComPtr<CommandBarControl> control;
  controls->get_Item(com::VariantI4(index), control.Put());
  return control;
}

std::u16string Name(CommandBar* bar) {
  BSTR text = nullptr;
  bar->get_Name(&text);
  std::u16string s(text ? text : u"", SysStringLen(text));
  SysFreeString(text);
  return s;
}

TEST(ExplorerBarsTest, MenuBarToolbarsAndContextMenuLast) {
  ComPtr<_CommandBars> bars = office::NewExplorerCommandBars();
  int count = 0;
  ASSERT_EQ(bars->get_Count(&count), S_OK);
  ASSERT_EQ(count, 4);
  EXPECT_EQ(Name(Bar(bars.Get(), 1).Get()), u"Menu Bar");
  EXPECT_EQ(Name(Bar(bars.Get(), 2).Get()), u"Standard");
  EXPECT_EQ(Name(Bar(bars.Get(), 4).Get()), u"Context Menu");
  ComPtr<CommandBar> menu;
  ASSERT_EQ(bars->get_ActiveMenuBar(menu.Put()), S_OK);
  EXPECT_EQ(menu.Get(), Bar(bars.Get(), 1).Get());

  // An add-in's popup before the sixth menu makes "&Help" the eighth.
  ComPtr<CommandBarControls> controls;
  menu->get_Controls(controls.Put());
  ComPtr<CommandBarControl> popup;
  ASSERT_EQ(controls->Add(com::VariantI4(msoControlPopup), com::VariantMissing(),
                          com::VariantMissing(), com::VariantI4(6), com::VariantBool(true),
                          popup.Put()),
            S_OK);
  ComPtr<CommandBarControl> eighth = Item(menu.Get(), 8);
  EXPECT_EQ(Caption(eighth.Get()), u"&Help");
  EXPECT_TRUE(eighth.As<CommandBarPopup>());
}

TEST(ExplorerBarsTest, ContextMenuFollowsTheSelection) {
  ComPtr<_CommandBars> bars = office::NewExplorerCommandBars();
  ComPtr<CommandBar> context = Bar(bars.Get(), 4);
  MsoBarType type = msoBarTypeNormal;
  context->get_Type(&type);
  EXPECT_EQ(type, msoBarTypePopup);
  EXPECT_EQ(Caption(Item(context.Get(), 1).Get()), u"&Open");
  context->put_Protection(msoBarNoCustomize);
  office::SetContextMenuItems(bars.Get(), true);
  EXPECT_EQ(Caption(Item(context.Get(), 1).Get()), u"&Open Selected Items");
  MsoBarProtection protection = msoBarNoProtection;
  context->get_Protection(&protection);
  EXPECT_EQ(protection, msoBarNoCustomize);
  office::SetContextMenuItems(bars.Get(), false);
  EXPECT_EQ(Caption(Item(context.Get(), 1).Get()), u"&Open");
  int id = 0;
  Item(context.Get(), 1)->get_Id(&id);
  EXPECT_NE(id, 1);
}

}  // namespace
