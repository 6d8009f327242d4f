// The add-in's controls in the explorer window and its sixteen event sinks.
#include <stdexcept>
#include <vector>

#include "addin/addin_windows.h"
#include "addin/com_text.h"
#include "addin/ol_quorvane_impl.h"
#include "mail/error_log.h"
#include "mail/hr_check.h"
#include "platform/office/picture.h"
#include "platform/vcl/graphics.h"
#include "services/ini_file.h"

namespace {

using com::ComPtr;

// A button (type 1) added to controls; null when it cannot be made.
ComPtr<_CommandBarButton> AddButton(CommandBarControls* controls, VARIANT before, bool temporary) {
  ComPtr<CommandBarControl> control;
  controls->Add(com::VariantI4(msoControlButton), com::VariantMissing(), com::VariantMissing(),
                before, com::VariantBool(temporary), control.Put());
  return control.As<_CommandBarButton>();
}

void SetCaption(CommandBarControl* control, const win::WideString& caption) {
  BSTR text = SysAllocStringLen(caption.data(), static_cast<UINT>(caption.size()));
  control->put_Caption(text);
  SysFreeString(text);
}

VARIANT_BOOL Bool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

}  // namespace

// ---- Sinks ------------------------------------------------------------------------------

void TOLQuorVaneImpl::MakeSinks() {
  std::weak_ptr<int> life = m_Life;
  // Every handler returns at once when the object is gone.
  auto click = [this, life](TSinkId id, void (TOLQuorVaneImpl::*handler)()) {
    auto sink = com::ComPtr<com::DispatchSink>::Adopt(new com::DispatchSink(DIID__CommandBarButtonEvents));
    sink->On(kDispidClick, [this, life, handler](DISPPARAMS*, VARIANT*) {
      if (!life.expired()) (this->*handler)();
      return S_OK;
    });
    m_Sinks[id].sink = sink;
    m_Sinks[id].eventIid = DIID__CommandBarButtonEvents;
  };
  click(kSinkSpam, &TOLQuorVaneImpl::OnSpamClick);
  click(kSinkNonSpam, &TOLQuorVaneImpl::OnNonSpamClick);
  click(kSinkTraining, &TOLQuorVaneImpl::OnTrainingClick);
  click(kSinkSettings, &TOLQuorVaneImpl::OnOptionClick);
  click(kSinkHelp, &TOLQuorVaneImpl::OnHelpClick);
  click(kSinkAbout, &TOLQuorVaneImpl::OnAboutClick);
  click(kSinkStatistic, &TOLQuorVaneImpl::OnStatisticClick);
  click(kSinkQuorvaneHelp, &TOLQuorVaneImpl::OnQuorvaneHelpClick);
  click(kSinkSpamCtx, &TOLQuorVaneImpl::OnSpamCtxClick);
  click(kSinkNonSpamCtx, &TOLQuorVaneImpl::OnNonSpamCtxClick);
  click(kSinkPerformance, &TOLQuorVaneImpl::OnPerformanceClick);
  click(kSinkReadme, &TOLQuorVaneImpl::OnReadMeClick);

  auto paste = com::ComPtr<com::DispatchSink>::Adopt(new com::DispatchSink(DIID_ExplorerEvents_10));
  paste->On(DISPID_BeforeItemPaste, [this, life](DISPPARAMS* params, VARIANT*) {
    if (!life.expired()) {
      FolderContent_BeforeItemPaste(addin::ArgDispatch(com::DispatchSink::Arg(params, 0)),
                                    addin::ArgDispatch(com::DispatchSink::Arg(params, 1)));
    }
    return S_OK;
  });
  m_Sinks[kSinkBeforeItemPaste] = {paste, nullptr, DIID_ExplorerEvents_10, 0, false};

  auto close = com::ComPtr<com::DispatchSink>::Adopt(new com::DispatchSink(DIID_ExplorerEvents_10));
  close->On(DISPID_ExplorerClose, [this, life](DISPPARAMS*, VARIANT*) {
    if (!life.expired()) Explorer_Close();
    return S_OK;
  });
  m_Sinks[kSinkExplorerClose] = {close, nullptr, DIID_ExplorerEvents_10, 0, false};

  auto itemAdd = com::ComPtr<com::DispatchSink>::Adopt(new com::DispatchSink(DIID_ItemsEvents));
  itemAdd->On(DISPID_ItemAdd, [this, life](DISPPARAMS* params, VARIANT*) {
    if (!life.expired()) ItemAdd_DeletedItems(addin::ArgDispatch(com::DispatchSink::Arg(params, 0)));
    return S_OK;
  });
  m_Sinks[kSinkDeletedItemAdd] = {itemAdd, nullptr, DIID_ItemsEvents, 0, false};

  auto update = com::ComPtr<com::DispatchSink>::Adopt(new com::DispatchSink(DIID__CommandBarsEvents));
  update->On(kDispidOnUpdate, [this, life](DISPPARAMS*, VARIANT*) {
    if (!life.expired()) CommandBars_OnUpdate();
    return S_OK;
  });
  m_Sinks[kSinkCommandBarsUpdate] = {update, nullptr, DIID__CommandBarsEvents, 0, false};
}

bool TOLQuorVaneImpl::Advise(int sinkId, IUnknown* source) {
  TEventSink& s = m_Sinks[sinkId];
  if (s.advised || !source) return false;
  DWORD cookie = 0;
  if (FAILED(com::AdviseSink(source, s.eventIid, s.sink->Unknown(), &cookie))) return false;
  s.source = com::ComPtr<IUnknown>(source);
  s.cookie = cookie;
  s.advised = true;
  return true;
}

bool TOLQuorVaneImpl::Unadvise(int sinkId) {
  TEventSink& s = m_Sinks[sinkId];
  if (!s.advised) return true;
  HRESULT hr = com::UnadviseSink(s.source.Get(), s.eventIid, s.cookie);
  s.advised = false;
  s.cookie = 0;
  s.source.Reset();
  return SUCCEEDED(hr);
}

bool TOLQuorVaneImpl::SinkAdvised(int sinkId) const {
  return sinkId >= 1 && sinkId <= kSinkCount && m_Sinks[sinkId].advised;
}

_CommandBarButton* TOLQuorVaneImpl::MenuButton(int sinkId) const {
  switch (sinkId) {
    case kSinkSpam: return g_BtnSpam;
    case kSinkNonSpam: return g_BtnNonSpam;
    case kSinkTraining: return m_MenuTraining.Get();
    case kSinkSettings: return m_MenuSettings.Get();
    case kSinkHelp: return m_MenuHelp.Get();
    case kSinkAbout: return m_MenuAbout.Get();
    case kSinkStatistic: return m_MenuPerformance.Get();
    case kSinkQuorvaneHelp: return m_HelpMenuItem.Get();
    case kSinkSpamCtx: return m_CtxBtnSpam.Get();
    case kSinkNonSpamCtx: return m_CtxBtnNonSpam.Get();
    case kSinkPerformance: return m_BtnPerformance.Get();
    case kSinkReadme: return m_MenuReadme.Get();
    default: return nullptr;
  }
}

void TOLQuorVaneImpl::InitEvents() {
  struct Entry {
    int id;
    IUnknown* source;
    const char* line;
  };
  const Entry entries[] = {
      {kSinkSpam, g_BtnSpam, "Spam button DispEventAdvise failed...!!! InitEvents"},
      {kSinkNonSpam, g_BtnNonSpam, "Non Spam button DispEventAdvise failed...!!! InitEvents"},
      {kSinkPerformance, m_BtnPerformance.Get(), "Performance button DispEventAdvise failed...!!! InitEvents"},
      {kSinkTraining, m_MenuTraining.Get(), "Training button DispEventAdvise failed...!!! InitEvents"},
      {kSinkSettings, m_MenuSettings.Get(), "Option button DispEventAdvise failed...!!! InitEvents"},
      {kSinkHelp, m_MenuHelp.Get(), "Help button DispEventAdvise failed...!!! InitEvents"},
      {kSinkAbout, m_MenuAbout.Get(), "About button DispEventAdvise failed...!!! InitEvents"},
      {kSinkReadme, m_MenuReadme.Get(), "ReadMe button DispEventAdvise failed...!!! InitEvents"},
      {kSinkQuorvaneHelp, m_HelpMenuItem.Get(), "Quorvane Help button DispEventAdvise failed...!!! InitEvents"},
      {kSinkStatistic, m_MenuPerformance.Get(),
       "Performance(Option) button DispEventAdvise failed...!!! InitEvents"},
      {kSinkBeforeItemPaste, m_Explorer.Get(),
       "FolderContents BeforeItemPaste DispEventAdvise failed...!!! InitEvents"},
      {kSinkExplorerClose, m_Explorer.Get(), "Explorer Close DispEventAdvise failed...!!! InitEvents"},
      {kSinkDeletedItemAdd, m_DeletedItemsItems.Get(),
       "Items Events Deleted Items Folder ItemAdd DispEventAdvise failed...!!! InitEvents"},
      {kSinkCommandBarsUpdate, m_CommandBars.Get(), "Context Menu DispEventAdvise failed...!!! InitEvents"},
  };
  for (const Entry& e : entries) {
    if (!Advise(e.id, e.source)) mail::LogError(e.line);
  }
}

// ---- Captions and faces ------------------------------------------------------------------

win::WideString TOLQuorVaneImpl::Caption(const char* key) {
  return TIniFileW(win::Utf8ToUtf16(m_MainCfgPath)).ReadString("General", key, "");
}

void TOLQuorVaneImpl::LoadButtonPicture(int index) {
  try {
    m_FacePicture.Reset();
    vcl::TBitmap bitmap;
    if (!m_Windows || !m_Windows->FaceBitmap(index, &bitmap)) throw std::runtime_error("no face");
    const int width = bitmap.Width;
    const int height = bitmap.Height;
    std::vector<std::uint32_t> argb;
    argb.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const vcl::TColor c = bitmap.Canvas->GetPixel(x, y);
        argb.push_back(0xFF000000u | (static_cast<std::uint32_t>(vcl::GetRValue(c)) << 16) |
                       (static_cast<std::uint32_t>(vcl::GetGValue(c)) << 8) |
                       static_cast<std::uint32_t>(vcl::GetBValue(c)));
      }
    }
    m_FacePicture = office::NewPicture(width, height, std::move(argb));
    if (!m_FacePicture) throw std::runtime_error("no picture");
  } catch (...) {
    mail::LogError("Fail to get bitmap picture !!!");
  }
}

void TOLQuorVaneImpl::SetFace(_CommandBarButton* button, int image) {
  LoadButtonPicture(image);
  button->put_Picture(m_FacePicture.Get());
  LoadButtonPicture(image + 1);
  button->put_Mask(m_FacePicture.Get());
}

// ---- Building ------------------------------------------------------------------------------

void TOLQuorVaneImpl::CreateToolbarButtons() {
  try {
    const win::WideString spam = Caption("Spam");
    const win::WideString nonSpam = Caption("Non_Spam");
    const win::WideString performance = Caption("Performance");
    if (!m_CommandBars) return;
    ComPtr<CommandBar> menuBar;
    HRCHECK(m_CommandBars->get_ActiveMenuBar(menuBar.Put()));
    if (!menuBar) return;
    CreateOptionBar(menuBar.Get());
    InsertHelpButton(menuBar.Get());

    ComPtr<CommandBar> standard;
    VARIANT name = com::VariantBstr(u"Standard");
    HRESULT hr = m_CommandBars->get_Item(name, standard.Put());
    VariantClear(&name);
    HRCHECK(hr);
    if (!standard) return;
    ComPtr<CommandBarControls> controls;
    HRCHECK(standard->get_Controls(controls.Put()));
    if (!controls) return;

    struct Toolbar {
      _CommandBarButton** slot;
      int image;
      const win::WideString* caption;
      bool beginGroup;
      int helpContext;
    };
    _CommandBarButton* performanceButton = nullptr;
    const Toolbar buttons[] = {{&g_BtnSpam, 0, &spam, true, 11},
                               {&g_BtnNonSpam, 2, &nonSpam, false, 12},
                               {&performanceButton, 8, &performance, false, 12}};
    BSTR helpFile = com::BstrFromUtf8(g_HelpPath);
    for (const Toolbar& b : buttons) {
      ComPtr<_CommandBarButton> button = AddButton(controls.Get(), com::VariantMissing(), true);
      if (!button) break;
      button->put_Style(msoButtonIconAndCaption);
      SetFace(button.Get(), b.image);
      SetCaption(button.Get(), *b.caption);
      button->put_Enabled(VARIANT_FALSE);
      button->put_Visible(VARIANT_TRUE);
      if (b.beginGroup) button->put_BeginGroup(VARIANT_TRUE);
      button->put_HelpFile(helpFile);
      button->put_HelpContextId(b.helpContext);
      *b.slot = button.Detach();
    }
    SysFreeString(helpFile);
    m_BtnPerformance = ComPtr<_CommandBarButton>::Adopt(performanceButton);
  } catch (...) {
    mail::LogError("Fail to Display Spam Filter Tool Bar !!!");
  }
}

void TOLQuorVaneImpl::CreateOptionBar(CommandBar* menuBar) {
  try {
    const win::WideString menuCaption = Caption("MenuBar");
    struct Item {
      com::ComPtr<_CommandBarButton>* slot;
      const char* key;
      int image;
      bool enabled;
      bool beginGroup;
    };
    const Item items[] = {{&m_MenuSettings, "Settings", 4, true, false},
                          {&m_MenuTraining, "Training", 6, true, false},
                          {&m_MenuPerformance, "Performance", 8, false, false},
                          {&m_MenuHelp, "Help", 10, true, true},
                          {&m_MenuReadme, "Readme", 15, true, false},
                          {&m_MenuAbout, "About", 12, true, false}};
    std::vector<win::WideString> captions;
    for (const Item& item : items) captions.push_back(Caption(item.key));

    ComPtr<CommandBarControls> barControls;
    HRCHECK(menuBar->get_Controls(barControls.Put()));
    if (!barControls) return;
    ComPtr<CommandBarControl> popupControl;
    barControls->Add(com::VariantI4(msoControlPopup), com::VariantMissing(), com::VariantMissing(),
                     com::VariantI4(6), com::VariantBool(true), popupControl.Put());
    m_MenuPopup = popupControl.As<CommandBarPopup>();
    if (!m_MenuPopup) return;
    SetCaption(m_MenuPopup.Get(), menuCaption);
    ComPtr<CommandBarControls> controls;
    HRCHECK(m_MenuPopup->get_Controls(controls.Put()));
    if (!controls) return;
    for (std::size_t i = 0; i < std::size(items); ++i) {
      const Item& item = items[i];
      ComPtr<_CommandBarButton> button = AddButton(controls.Get(), com::VariantMissing(), true);
      if (!button) return;
      button->put_Style(msoButtonIconAndCaption);
      SetFace(button.Get(), item.image);
      SetCaption(button.Get(), captions[i]);
      button->put_Enabled(Bool(item.enabled));
      button->put_Visible(VARIANT_TRUE);
      if (item.beginGroup) button->put_BeginGroup(VARIANT_TRUE);
      *item.slot = button;
    }
  } catch (...) {
    mail::LogError("Fail to create Quorvane Option Bar !!!");
  }
}

void TOLQuorVaneImpl::InsertHelpButton(CommandBar* menuBar) {
  try {
    const win::WideString caption = Caption("QuorvaneHelp");
    ComPtr<CommandBarControls> barControls;
    HRCHECK(menuBar->get_Controls(barControls.Put()));
    if (!barControls) return;
    ComPtr<CommandBarControl> eighth;
    barControls->get_Item(com::VariantI4(8), eighth.Put());
    ComPtr<CommandBarPopup> popup = eighth.As<CommandBarPopup>();
    if (!popup) return;
    ComPtr<CommandBarControls> controls;
    HRCHECK(popup->get_Controls(controls.Put()));
    if (!controls) return;
    ComPtr<_CommandBarButton> button = AddButton(controls.Get(), com::VariantI4(2), true);
    if (!button) return;
    m_HelpMenuItem = button;
    button->put_Style(msoButtonIconAndCaption);
    SetFace(button.Get(), 10);
    SetCaption(button.Get(), caption);
    button->put_Enabled(VARIANT_TRUE);
    button->put_Visible(VARIANT_TRUE);
  } catch (...) {
    mail::LogError("Fail to insert Quorvane Help command button!!!");
  }
}

// ---- The context menu ---------------------------------------------------------------------

void TOLQuorVaneImpl::CommandBars_OnUpdate() {
  if (!EventsLive()) return;
  try {
    ComPtr<MAPIFolder> folder;
    HRCHECK(m_Explorer->get_CurrentFolder(folder.Put()));
    if (!folder) return;
    OlItemType type = olMailItem;
    HRCHECK(folder->get_DefaultItemType(&type));
    if (type != olMailItem) return;

    int count = 0;
    HRCHECK(m_CommandBars->get_Count(&count));
    ComPtr<CommandBar> contextMenu;
    for (int i = count;; --i) {
      int now = 0;
      HRCHECK(m_CommandBars->get_Count(&now));
      if (i <= now - 3) break;
      ComPtr<CommandBar> bar;
      HRCHECK(m_CommandBars->get_Item(com::VariantI4(i), bar.Put()));
      if (!bar) return;
      BSTR name = nullptr;
      HRCHECK(bar->get_Name(&name));
      if (addin::TakeWide(name) == u"Context Menu") {
        contextMenu = bar;
        break;
      }
    }
    if (!contextMenu) return;

    ComPtr<CommandBarControls> controls;
    HRCHECK(contextMenu->get_Controls(controls.Put()));
    if (!controls) return;
    ComPtr<CommandBarControl> first;
    controls->get_Item(com::VariantI4(1), first.Put());
    if (!first) return;
    BSTR captionText = nullptr;
    HRCHECK(first->get_Caption(&captionText));
    const std::u16string caption = addin::TakeWide(captionText);
    int position = 0;
    if (caption == u"&Open") {
      position = 6;
    } else if (caption == u"&Open Selected Items" || caption == u"&Open Items") {
      position = 4;
    } else {
      return;
    }
    contextMenu->put_Protection(msoBarNoProtection);
    AddContextMenuButtons(controls.Get(), position);
  } catch (...) {
    mail::LogError("Active Explorer Update Failure !!!");
  }
}

void TOLQuorVaneImpl::AddContextMenuButtons(CommandBarControls* controls, int position) {
  try {
    const win::WideString spam = Caption("Spam");
    const win::WideString nonSpam = Caption("Non_Spam");
    if (m_CtxBtnSpam) {
      if (!Unadvise(kSinkSpamCtx)) {
        mail::LogError("Spam Ctx button DispEventUnadvise failed...!!! Outlook - OnDisconnection");
      }
      m_CtxBtnSpam.Reset();
    }
    if (m_CtxBtnNonSpam) {
      if (!Unadvise(kSinkNonSpamCtx)) {
        mail::LogError(
            "Non Spam Ctx button DispEventUnadvise failed...!!! Outlook - OnDisconnection");
      }
      m_CtxBtnNonSpam.Reset();
    }

    m_CtxBtnSpam = AddButton(controls, com::VariantI4(position), false);
    if (!m_CtxBtnSpam) throw std::runtime_error("no context button");
    SetFace(m_CtxBtnSpam.Get(), 0);
    m_CtxBtnSpam->put_Priority(1);
    m_CtxBtnSpam->put_Style(msoButtonIconAndCaption);
    SetCaption(m_CtxBtnSpam.Get(), spam);
    if (!g_BtnSpam) throw std::runtime_error("no toolbar button");
    VARIANT_BOOL enabled = VARIANT_FALSE;
    HRCHECK(g_BtnSpam->get_Enabled(&enabled));
    m_CtxBtnSpam->put_Enabled(enabled);
    m_CtxBtnSpam->put_Visible(VARIANT_TRUE);
    m_CtxBtnSpam->put_BeginGroup(VARIANT_TRUE);

    m_CtxBtnNonSpam = AddButton(controls, com::VariantI4(position + 1), false);
    if (!m_CtxBtnNonSpam) throw std::runtime_error("no context button");
    m_CtxBtnNonSpam->put_Style(msoButtonIconAndCaption);
    SetFace(m_CtxBtnNonSpam.Get(), 2);
    m_CtxBtnNonSpam->put_Priority(1);
    SetCaption(m_CtxBtnNonSpam.Get(), nonSpam);
    if (!g_BtnNonSpam) throw std::runtime_error("no toolbar button");
    enabled = VARIANT_FALSE;
    HRCHECK(g_BtnNonSpam->get_Enabled(&enabled));
    m_CtxBtnNonSpam->put_Enabled(enabled);
    m_CtxBtnNonSpam->put_Visible(VARIANT_TRUE);

    if (!Advise(kSinkSpamCtx, m_CtxBtnSpam.Get())) {
      mail::LogError("Spam context button DispEventAdvise failed...!!! Outlook - OnDisconnection");
    }
    if (!Advise(kSinkNonSpamCtx, m_CtxBtnNonSpam.Get())) {
      mail::LogError(
          "Non Spam context button DispEventAdvise failed...!!! Outlook - OnDisconnection");
    }
  } catch (...) {
    mail::LogError("Add Button to Context Menu Failure !!!");
  }
}
