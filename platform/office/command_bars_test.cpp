#include "platform/office/command_bars.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/connection_point.h"

namespace {

using com::ComPtr;

std::u16string Text(BSTR b) {
  std::u16string s(b ? b : u"", b ? SysStringLen(b) : 0);
  SysFreeString(b);
  return s;
}

// A variant argument that frees its BSTR.
struct Arg {
  VARIANT v;
  explicit Arg(VARIANT value) : v(value) {}
  ~Arg() { VariantClear(&v); }
  Arg(const Arg&) = delete;
  Arg& operator=(const Arg&) = delete;
};

class CommandBarsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bstrsBefore_ = com::LiveBstrCount();
    bars_ = office::NewCommandBars();
    ASSERT_TRUE(bars_);
    Arg name(com::VariantBstr(u"Standard"));
    ASSERT_EQ(bars_->Add(name.v, com::VariantMissing(), com::VariantMissing(),
                         com::VariantMissing(), standard_.Put()),
              S_OK);
    ASSERT_EQ(standard_->get_Controls(controls_.Put()), S_OK);
  }
  void TearDown() override {
    controls_.Reset();
    standard_.Reset();
    bars_.Reset();
    EXPECT_EQ(com::LiveBstrCount(), bstrsBefore_);
  }

  // Adds a button or popup; Before 0 means appended.
  ComPtr<CommandBarControl> AddTo(CommandBarControls* controls, const char16_t* caption,
                                  int before = 0, bool temporary = false,
                                  int type = msoControlButton) {
    ComPtr<CommandBarControl> control;
    HRESULT hr = controls->Add(com::VariantI4(type), com::VariantMissing(),
                               com::VariantMissing(),
                               before ? com::VariantI4(before) : com::VariantMissing(),
                               com::VariantBool(temporary), control.Put());
    EXPECT_EQ(hr, S_OK);
    if (control) {
      BSTR text = SysAllocString(caption);
      EXPECT_EQ(control->put_Caption(text), S_OK);
      SysFreeString(text);
    }
    return control;
  }

  std::u16string Captions(CommandBarControls* controls) {
    int count = 0;
    EXPECT_EQ(controls->get_Count(&count), S_OK);
    std::u16string out;
    for (int i = 1; i <= count; ++i) {
      ComPtr<CommandBarControl> c;
      EXPECT_EQ(controls->get_Item(com::VariantI4(i), c.Put()), S_OK);
      BSTR caption = nullptr;
      c->get_Caption(&caption);
      out += Text(caption);
      int index = 0;
      c->get_Index(&index);
      EXPECT_EQ(index, i);
    }
    return out;
  }

  long bstrsBefore_ = 0;
  ComPtr<_CommandBars> bars_;
  ComPtr<CommandBar> standard_;
  ComPtr<CommandBarControls> controls_;
};

struct InsertCase {
  std::vector<std::pair<char16_t, int>> adds;  // caption letter, Before (0: append)
  std::u16string order;
};

TEST_F(CommandBarsTest, BeforeInsertsAtThatPositionAndAppendsWithout) {
  const InsertCase cases[] = {
      {{{u'a', 0}, {u'b', 0}, {u'c', 0}}, u"abc"},
      {{{u'a', 0}, {u'b', 1}, {u'c', 1}}, u"cba"},
      {{{u'a', 0}, {u'b', 0}, {u'c', 2}}, u"acb"},
      {{{u'a', 0}, {u'b', 0}, {u'c', 3}}, u"abc"},  // Count + 1 appends
      {{{u'a', 1}, {u'b', 2}, {u'c', 2}, {u'd', 0}}, u"acbd"},
  };
  for (const auto& c : cases) {
    ComPtr<CommandBar> bar;
    ASSERT_EQ(bars_->Add(com::VariantMissing(), com::VariantMissing(), com::VariantMissing(),
                         com::VariantMissing(), bar.Put()),
              S_OK);
    ComPtr<CommandBarControls> controls;
    ASSERT_EQ(bar->get_Controls(controls.Put()), S_OK);
    for (auto [letter, before] : c.adds) {
      char16_t caption[2] = {letter, 0};
      AddTo(controls.Get(), caption, before);
    }
    EXPECT_EQ(Captions(controls.Get()), c.order);
  }
}

TEST_F(CommandBarsTest, BadArgumentsAddNothing) {
  AddTo(controls_.Get(), u"a");
  struct Bad {
    VARIANT type, before;
    HRESULT expected;
  };
  const Bad bad[] = {
      {com::VariantI4(msoControlButton), com::VariantI4(0), E_INVALIDARG},
      {com::VariantI4(msoControlButton), com::VariantI4(3), E_INVALIDARG},  // Count + 2
      {com::VariantI4(msoControlButton), com::VariantI4(-1), E_INVALIDARG},
      {com::VariantI4(4), com::VariantMissing(), E_INVALIDARG},  // no combo boxes
  };
  for (const auto& b : bad) {
    CommandBarControl* control = reinterpret_cast<CommandBarControl*>(1);
    EXPECT_EQ(controls_->Add(b.type, com::VariantMissing(), com::VariantMissing(), b.before,
                             com::VariantMissing(), &control),
              b.expected);
    EXPECT_EQ(control, nullptr);
  }
  EXPECT_EQ(Captions(controls_.Get()), u"a");
  EXPECT_EQ(controls_->Add(com::VariantMissing(), com::VariantMissing(), com::VariantMissing(),
                           com::VariantMissing(), com::VariantMissing(), nullptr),
            E_POINTER);
}

TEST_F(CommandBarsTest, MissingArgumentsGiveAPermanentCustomButton) {
  ComPtr<CommandBarControl> control;
  ASSERT_EQ(controls_->Add(com::VariantMissing(), com::VariantMissing(), com::VariantMissing(),
                           com::VariantMissing(), com::VariantMissing(), control.Put()),
            S_OK);
  MsoControlType type = msoControlCustom;
  int id = 0;
  VARIANT_BOOL temporary = VARIANT_TRUE, enabled = VARIANT_FALSE, visible = VARIANT_FALSE;
  EXPECT_EQ(control->get_Type(&type), S_OK);
  EXPECT_EQ(type, msoControlButton);
  EXPECT_EQ(control->get_Id(&id), S_OK);
  EXPECT_EQ(id, 1);
  control->get_Temporary(&temporary);
  control->get_Enabled(&enabled);
  control->get_Visible(&visible);
  EXPECT_EQ(temporary, VARIANT_FALSE);
  EXPECT_EQ(enabled, VARIANT_TRUE);
  EXPECT_EQ(visible, VARIANT_TRUE);
  EXPECT_TRUE(control.As<_CommandBarButton>());
  EXPECT_FALSE(control.As<CommandBarPopup>());
}

TEST_F(CommandBarsTest, ButtonPropertiesRoundTrip) {
  ComPtr<_CommandBarButton> button = AddTo(controls_.Get(), u"Spam").As<_CommandBarButton>();
  ASSERT_TRUE(button);
  BSTR tag = SysAllocString(u"qv.spam");
  BSTR help = SysAllocString(u"C:\\Program\\Quorvane.hlp");
  EXPECT_EQ(button->put_Tag(tag), S_OK);
  EXPECT_EQ(button->put_HelpFile(help), S_OK);
  SysFreeString(tag);
  SysFreeString(help);
  EXPECT_EQ(button->put_Style(msoButtonIconAndCaption), S_OK);
  EXPECT_EQ(button->put_FaceId(59), S_OK);
  EXPECT_EQ(button->put_Enabled(VARIANT_FALSE), S_OK);
  EXPECT_EQ(button->put_Visible(VARIANT_FALSE), S_OK);
  EXPECT_EQ(button->put_BeginGroup(VARIANT_TRUE), S_OK);
  EXPECT_EQ(button->put_HelpContextId(11), S_OK);
  EXPECT_EQ(button->put_Priority(1), S_OK);

  BSTR out = nullptr;
  EXPECT_EQ(button->get_Caption(&out), S_OK);
  EXPECT_EQ(Text(out), u"Spam");
  EXPECT_EQ(button->get_Tag(&out), S_OK);
  EXPECT_EQ(Text(out), u"qv.spam");
  EXPECT_EQ(button->get_HelpFile(&out), S_OK);
  EXPECT_EQ(Text(out), u"C:\\Program\\Quorvane.hlp");
  MsoButtonStyle style = msoButtonAutomatic;
  int faceId = 0, context = 0, priority = 0;
  VARIANT_BOOL enabled = VARIANT_TRUE, visible = VARIANT_TRUE, group = VARIANT_FALSE;
  button->get_Style(&style);
  button->get_FaceId(&faceId);
  button->get_HelpContextId(&context);
  button->get_Priority(&priority);
  button->get_Enabled(&enabled);
  button->get_Visible(&visible);
  button->get_BeginGroup(&group);
  EXPECT_EQ(style, msoButtonIconAndCaption);
  EXPECT_EQ(faceId, 59);
  EXPECT_EQ(context, 11);
  EXPECT_EQ(priority, 1);
  EXPECT_EQ(enabled, VARIANT_FALSE);
  EXPECT_EQ(visible, VARIANT_FALSE);
  EXPECT_EQ(group, VARIANT_TRUE);
}

TEST_F(CommandBarsTest, PictureAndMaskAreHeldAndGivenBack) {
  ComPtr<_CommandBarButton> button = AddTo(controls_.Get(), u"x").As<_CommandBarButton>();
  ComPtr<IPictureDisp> picture = office::NewPicture(2, 1, {0xFFFF0000u, 0xFF00FF00u});
  ComPtr<IPictureDisp> mask = office::NewPicture(2, 1, {0xFF000000u, 0xFFFFFFFFu});
  ASSERT_TRUE(picture && mask);
  ASSERT_EQ(button->put_Picture(picture.Get()), S_OK);
  ASSERT_EQ(button->put_Mask(mask.Get()), S_OK);
  ComPtr<IPictureDisp> got;
  ASSERT_EQ(button->get_Picture(got.Put()), S_OK);
  EXPECT_EQ(got.Get(), picture.Get());
  ASSERT_EQ(button->get_Mask(got.Put()), S_OK);
  EXPECT_EQ(got.Get(), mask.Get());
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  ASSERT_TRUE(office::PicturePixels(got.Get(), &width, &height, &pixels));
  EXPECT_EQ(width, 2);
  EXPECT_EQ(height, 1);
  EXPECT_EQ(pixels, (std::vector<std::uint32_t>{0xFF000000u, 0xFFFFFFFFu}));
  got.Reset();
  // The button holds one reference of its own.
  EXPECT_EQ(picture->AddRef(), 3u);
  picture->Release();
  ASSERT_EQ(button->put_Picture(nullptr), S_OK);
  EXPECT_EQ(picture->AddRef(), 2u);
  picture->Release();
}

TEST_F(CommandBarsTest, DeleteTakesTheControlOffAndLeavesADeadObject) {
  AddTo(controls_.Get(), u"a");
  ComPtr<CommandBarControl> b = AddTo(controls_.Get(), u"b");
  AddTo(controls_.Get(), u"c");
  ASSERT_EQ(b->Delete(com::VariantMissing()), S_OK);
  EXPECT_EQ(Captions(controls_.Get()), u"ac");
  int index = -1;
  EXPECT_EQ(b->get_Index(&index), S_OK);
  EXPECT_EQ(index, 0);
  ComPtr<CommandBar> parent;
  EXPECT_EQ(b->get_Parent(parent.Put()), S_OK);
  EXPECT_FALSE(parent);
  BSTR caption = nullptr;
  EXPECT_EQ(b->get_Caption(&caption), E_FAIL);
  EXPECT_EQ(b->put_Enabled(VARIANT_TRUE), E_FAIL);
  EXPECT_EQ(b->Delete(com::VariantMissing()), E_FAIL);
  EXPECT_EQ(b->Execute(), E_FAIL);
  EXPECT_FALSE(office::FireClick(b.Get()));
}

TEST_F(CommandBarsTest, ProtectedBarRefusesChangesUntilUnprotected) {
  ComPtr<CommandBarControl> a = AddTo(controls_.Get(), u"a");
  ASSERT_EQ(standard_->put_Protection(msoBarNoCustomize), S_OK);
  ComPtr<CommandBarControl> c;
  EXPECT_EQ(controls_->Add(com::VariantMissing(), com::VariantMissing(), com::VariantMissing(),
                           com::VariantMissing(), com::VariantMissing(), c.Put()),
            E_ACCESSDENIED);
  EXPECT_EQ(a->Delete(com::VariantMissing()), E_ACCESSDENIED);
  ASSERT_EQ(standard_->put_Protection(msoBarNoProtection), S_OK);
  AddTo(controls_.Get(), u"b", 1);
  EXPECT_EQ(Captions(controls_.Get()), u"ba");
}

TEST_F(CommandBarsTest, PopupHasItsOwnControls) {
  ComPtr<CommandBarControl> control = AddTo(controls_.Get(), u"Quorvane", 0, true, msoControlPopup);
  ComPtr<CommandBarPopup> popup = control.As<CommandBarPopup>();
  ASSERT_TRUE(popup);
  EXPECT_FALSE(control.As<_CommandBarButton>());
  ComPtr<CommandBarControls> items;
  ASSERT_EQ(popup->get_Controls(items.Put()), S_OK);
  AddTo(items.Get(), u"Settings");
  AddTo(items.Get(), u"Help", 1);
  EXPECT_EQ(Captions(items.Get()), u"HelpSettings");
  ComPtr<CommandBar> own;
  ASSERT_EQ(popup->get_CommandBar(own.Put()), S_OK);
  MsoBarType type = msoBarTypeNormal;
  own->get_Type(&type);
  EXPECT_EQ(type, msoBarTypePopup);
  ComPtr<CommandBarControls> same;
  ASSERT_EQ(own->get_Controls(same.Put()), S_OK);
  EXPECT_EQ(same.Get(), items.Get());
  // Looked up by caption as well as by number.
  ComPtr<CommandBarControl> help;
  Arg key(com::VariantBstr(u"Settings"));
  ASSERT_EQ(items->get_Item(key.v, help.Put()), S_OK);
  int index = 0;
  help->get_Index(&index);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(items->get_Item(com::VariantI4(3), help.Put()), DISP_E_BADINDEX);
  EXPECT_EQ(popup->Execute(), S_OK);
  EXPECT_FALSE(office::FireClick(control.Get()));
}

TEST_F(CommandBarsTest, TemporaryControlsAndBarsGoWhenTheHostCloses) {
  AddTo(controls_.Get(), u"a", 0, true);
  AddTo(controls_.Get(), u"b", 0, false);
  ComPtr<CommandBarControl> popup = AddTo(controls_.Get(), u"p", 0, false, msoControlPopup);
  ComPtr<CommandBarControls> items;
  popup.As<CommandBarPopup>()->get_Controls(items.Put());
  AddTo(items.Get(), u"x", 0, true);
  AddTo(items.Get(), u"y", 0, false);
  ComPtr<CommandBarControl> c = AddTo(controls_.Get(), u"c", 0, true);
  VARIANT_BOOL temporary = VARIANT_FALSE;
  c->get_Temporary(&temporary);
  EXPECT_EQ(temporary, VARIANT_TRUE);

  ComPtr<CommandBar> scratch;
  Arg name(com::VariantBstr(u"Scratch"));
  ASSERT_EQ(bars_->Add(name.v, com::VariantMissing(), com::VariantMissing(),
                       com::VariantBool(true), scratch.Put()),
            S_OK);
  office::RemoveTemporary(bars_.Get());

  EXPECT_EQ(Captions(controls_.Get()), u"bp");
  EXPECT_EQ(Captions(items.Get()), u"y");
  int count = 0;
  bars_->get_Count(&count);
  EXPECT_EQ(count, 1);
  int index = -1;
  scratch->get_Index(&index);
  EXPECT_EQ(index, 0);
  c->get_Index(&index);
  EXPECT_EQ(index, 0);
}

TEST_F(CommandBarsTest, BarsByNameNumberAndTheActiveMenuBar) {
  ComPtr<CommandBar> none;
  EXPECT_EQ(bars_->get_ActiveMenuBar(none.Put()), S_FALSE);
  EXPECT_FALSE(none);
  ComPtr<CommandBar> menu, context;
  Arg menuName(com::VariantBstr(u"Menu Bar"));
  Arg contextName(com::VariantBstr(u"Context Menu"));
  ASSERT_EQ(bars_->Add(menuName.v, com::VariantMissing(), com::VariantBool(true),
                       com::VariantMissing(), menu.Put()),
            S_OK);
  ASSERT_EQ(bars_->Add(contextName.v, com::VariantI4(msoBarPopup), com::VariantMissing(),
                       com::VariantMissing(), context.Put()),
            S_OK);
  ComPtr<CommandBar> again;
  EXPECT_EQ(bars_->Add(contextName.v, com::VariantMissing(), com::VariantMissing(),
                       com::VariantMissing(), again.Put()),
            E_INVALIDARG);

  ComPtr<CommandBar> got;
  EXPECT_EQ(bars_->get_ActiveMenuBar(got.Put()), S_OK);
  EXPECT_EQ(got.Get(), menu.Get());
  EXPECT_EQ(bars_->get_Item(contextName.v, got.Put()), S_OK);
  EXPECT_EQ(got.Get(), context.Get());
  EXPECT_EQ(bars_->get_Item(com::VariantI4(1), got.Put()), S_OK);
  EXPECT_EQ(got.Get(), standard_.Get());
  Arg lower(com::VariantBstr(u"context menu"));
  EXPECT_EQ(bars_->get_Item(lower.v, got.Put()), DISP_E_BADINDEX);
  EXPECT_EQ(bars_->get_Item(com::VariantI4(4), got.Put()), DISP_E_BADINDEX);
  EXPECT_FALSE(got);
  int index = 0;
  context->get_Index(&index);
  EXPECT_EQ(index, 3);
  BSTR name = nullptr;
  context->get_Name(&name);
  EXPECT_EQ(Text(name), u"Context Menu");
  MsoBarType type = msoBarTypeNormal;
  context->get_Type(&type);
  EXPECT_EQ(type, msoBarTypePopup);
  menu->get_Type(&type);
  EXPECT_EQ(type, msoBarTypeMenuBar);
}

// Records the clicks a sink gets.
struct ClickLog {
  int clicks = 0;
  IDispatch* lastCtrl = nullptr;
  bool cancel = false;
};

ComPtr<com::DispatchSink> ClickSink(ClickLog* log) {
  auto sink = ComPtr<com::DispatchSink>::Adopt(new com::DispatchSink(DIID__CommandBarButtonEvents));
  sink->On(kDispidClick, [log](DISPPARAMS* params, VARIANT*) {
    ++log->clicks;
    EXPECT_EQ(params->cArgs, 2u);
    VARIANT* ctrl = com::DispatchSink::Arg(params, 0);
    VARIANT* cancel = com::DispatchSink::Arg(params, 1);
    EXPECT_TRUE(ctrl && ctrl->vt == VT_DISPATCH);
    EXPECT_TRUE(cancel && cancel->vt == (VT_BOOL | VT_BYREF));
    if (ctrl) log->lastCtrl = ctrl->pdispVal;
    if (cancel && log->cancel) *cancel->pboolVal = VARIANT_TRUE;
    return S_OK;
  });
  return sink;
}

TEST_F(CommandBarsTest, ClickReachesTheAdvisedSinkUntilUnadvised) {
  ComPtr<CommandBarControl> button = AddTo(controls_.Get(), u"Spam");
  ClickLog log;
  auto sink = ClickSink(&log);
  DWORD cookie = 0;
  ASSERT_EQ(com::AdviseSink(button.Get(), DIID__CommandBarButtonEvents, sink->Unknown(), &cookie),
            S_OK);

  bool cancelled = true;
  EXPECT_TRUE(office::FireClick(button.Get(), &cancelled));
  EXPECT_EQ(log.clicks, 1);
  EXPECT_FALSE(cancelled);
  EXPECT_EQ(ComPtr<IDispatch>(log.lastCtrl).As<IUnknown>().Get(), button.As<IUnknown>().Get());

  log.cancel = true;
  EXPECT_TRUE(office::FireClick(button.Get(), &cancelled));
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(button->Execute(), S_OK);
  EXPECT_EQ(log.clicks, 3);

  // Disabled or hidden buttons cannot be clicked.
  button->put_Enabled(VARIANT_FALSE);
  EXPECT_FALSE(office::FireClick(button.Get()));
  EXPECT_EQ(button->Execute(), E_FAIL);
  button->put_Enabled(VARIANT_TRUE);
  button->put_Visible(VARIANT_FALSE);
  EXPECT_FALSE(office::FireClick(button.Get()));
  button->put_Visible(VARIANT_TRUE);
  EXPECT_EQ(log.clicks, 3);

  ASSERT_EQ(com::UnadviseSink(button.Get(), DIID__CommandBarButtonEvents, cookie), S_OK);
  EXPECT_TRUE(office::FireClick(button.Get()));
  EXPECT_EQ(log.clicks, 3);
  // The bars' events are not the button's.
  EXPECT_EQ(com::AdviseSink(button.Get(), DIID__CommandBarsEvents, sink->Unknown(), &cookie),
            CONNECT_E_NOCONNECTION);
}

TEST_F(CommandBarsTest, ASinkMayDeleteTheButtonItWasClickedOn) {
  ComPtr<CommandBarControl> button = AddTo(controls_.Get(), u"gone");
  auto sink = ComPtr<com::DispatchSink>::Adopt(new com::DispatchSink(DIID__CommandBarButtonEvents));
  CommandBarControl* raw = button.Get();
  sink->On(kDispidClick, [raw](DISPPARAMS*, VARIANT*) {
    EXPECT_EQ(raw->Delete(com::VariantMissing()), S_OK);
    return S_OK;
  });
  DWORD cookie = 0;
  ASSERT_EQ(com::AdviseSink(button.Get(), DIID__CommandBarButtonEvents, sink->Unknown(), &cookie),
            S_OK);
  button.Reset();  // the bar holds the last reference
  EXPECT_TRUE(office::FireClick(raw));
  EXPECT_EQ(Captions(controls_.Get()), u"");
}

TEST_F(CommandBarsTest, OnUpdateReachesSinksThatMayChangeTheBars) {
  int updates = 0;
  auto sink = ComPtr<com::DispatchSink>::Adopt(new com::DispatchSink(DIID__CommandBarsEvents));
  CommandBarControls* controls = controls_.Get();
  sink->On(kDispidOnUpdate, [&](DISPPARAMS* params, VARIANT*) {
    ++updates;
    EXPECT_EQ(params->cArgs, 0u);
    ComPtr<CommandBarControl> added;
    EXPECT_EQ(controls->Add(com::VariantI4(msoControlButton), com::VariantMissing(),
                            com::VariantMissing(), com::VariantI4(1), com::VariantBool(false),
                            added.Put()),
              S_OK);
    return S_OK;
  });
  int changes = 0;
  office::SetChangeHandler(bars_.Get(), [&] { ++changes; });
  DWORD cookie = 0;
  ASSERT_EQ(com::AdviseSink(bars_.Get(), DIID__CommandBarsEvents, sink->Unknown(), &cookie), S_OK);
  EXPECT_EQ(office::FireUpdate(bars_.Get()), 1);
  EXPECT_EQ(office::FireUpdate(bars_.Get()), 1);
  EXPECT_EQ(updates, 2);
  EXPECT_EQ(changes, 2);
  int count = 0;
  controls_->get_Count(&count);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(com::UnadviseSink(bars_.Get(), DIID__CommandBarsEvents, cookie), S_OK);
  EXPECT_EQ(office::FireUpdate(bars_.Get()), 0);
  office::SetChangeHandler(bars_.Get(), nullptr);
}

TEST_F(CommandBarsTest, CollectionsKeepTheirBarAlive) {
  ComPtr<CommandBarControl> kept = AddTo(controls_.Get(), u"kept");
  standard_.Reset();
  bars_.Reset();
  // The collection still answers, and so does the bar it came from.
  EXPECT_EQ(Captions(controls_.Get()), u"kept");
  ComPtr<CommandBar> bar;
  ASSERT_EQ(controls_->get_Parent(bar.Put()), S_OK);
  int index = -1;
  bar->get_Index(&index);
  EXPECT_EQ(index, 0);  // its set of bars is gone
  controls_.Reset();
  bar.Reset();
  // A control outliving its bar is an orphan, not a dangling pointer.
  ComPtr<CommandBar> parent;
  EXPECT_EQ(kept->get_Parent(parent.Put()), S_OK);
  EXPECT_FALSE(parent);
}

// The training run switches buttons on and off from its own thread while the
// user-interface thread works on the same bars.
TEST_F(CommandBarsTest, ControlsMayBeChangedFromAnotherThread) {
  ComPtr<CommandBarControl> spam = AddTo(controls_.Get(), u"Spam");
  ClickLog log;
  auto sink = ClickSink(&log);
  DWORD cookie = 0;
  ASSERT_EQ(com::AdviseSink(spam.Get(), DIID__CommandBarButtonEvents, sink->Unknown(), &cookie),
            S_OK);
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    for (int i = 0; i < 2000; ++i) spam->put_Enabled(i % 2 ? VARIANT_TRUE : VARIANT_FALSE);
    spam->put_Enabled(VARIANT_TRUE);
    stop = true;
  });
  int added = 0;
  while (!stop) {
    AddTo(controls_.Get(), u"x", 1);
    ++added;
    office::FireClick(spam.Get());
    VARIANT_BOOL enabled = VARIANT_FALSE;
    EXPECT_EQ(spam->get_Enabled(&enabled), S_OK);
  }
  worker.join();
  int count = 0;
  controls_->get_Count(&count);
  EXPECT_EQ(count, added + 1);
  EXPECT_TRUE(office::FireClick(spam.Get()));
  EXPECT_EQ(com::UnadviseSink(spam.Get(), DIID__CommandBarButtonEvents, cookie), S_OK);
}

}  // namespace
