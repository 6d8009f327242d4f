// Office command bars: the menu bars, toolbars and context menus of a host
// window, with their controls (buttons and popups). A host builds its bars
// with NewCommandBars and the ordinary Add calls, draws them from the same
// interfaces, and passes the user's clicks and its update passes back through
// FireClick and FireUpdate; add-ins see only the interfaces.
//
// Indices are 1-based and follow insertion order. Every call may come from any
// thread (one lock per set of bars guards the state); events are delivered on
// the thread that fires them, with no lock held, so a sink may call back in.
#pragma once

#include <functional>

#include "platform/com/com.h"
#include "platform/office/picture.h"

struct CommandBar;
struct CommandBarControls;

enum MsoControlType : int {
  msoControlCustom = 0,
  msoControlButton = 1,
  msoControlPopup = 10,
};

enum MsoButtonStyle : int {
  msoButtonAutomatic = 0,
  msoButtonIcon = 1,
  msoButtonCaption = 2,
  msoButtonIconAndCaption = 3,
};

// Flags; a bar with msoBarNoCustomize refuses to gain or lose controls.
enum MsoBarProtection : int {
  msoBarNoProtection = 0,
  msoBarNoCustomize = 1,
  msoBarNoResize = 2,
  msoBarNoMove = 4,
  msoBarNoChangeVisible = 8,
};

enum MsoBarType : int {
  msoBarTypeNormal = 0,
  msoBarTypeMenuBar = 1,
  msoBarTypePopup = 2,
};

// Where CommandBars.Add docks a new bar; msoBarPopup makes a context menu.
enum MsoBarPosition : int {
  msoBarTop = 1,
  msoBarFloating = 4,
  msoBarPopup = 5,
};

// Any control on a bar or in a popup.
struct CommandBarControl : IDispatch {
  static constexpr IID kIid = com::Guid("C7523BDB-347A-444E-884C-CFF6FA3A7D1A");
  using Base = IDispatch;

  virtual HRESULT get_Caption(BSTR* caption) = 0;
  virtual HRESULT put_Caption(BSTR caption) = 0;
  virtual HRESULT get_BeginGroup(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_BeginGroup(VARIANT_BOOL value) = 0;
  virtual HRESULT get_Enabled(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_Enabled(VARIANT_BOOL value) = 0;
  virtual HRESULT get_Visible(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_Visible(VARIANT_BOOL value) = 0;
  virtual HRESULT get_Tag(BSTR* tag) = 0;
  virtual HRESULT put_Tag(BSTR tag) = 0;
  virtual HRESULT get_Parameter(BSTR* parameter) = 0;
  virtual HRESULT put_Parameter(BSTR parameter) = 0;
  virtual HRESULT get_HelpFile(BSTR* path) = 0;
  virtual HRESULT put_HelpFile(BSTR path) = 0;
  virtual HRESULT get_HelpContextId(int* id) = 0;
  virtual HRESULT put_HelpContextId(int id) = 0;
  virtual HRESULT get_Priority(int* priority) = 0;
  virtual HRESULT put_Priority(int priority) = 0;
  virtual HRESULT get_Id(int* id) = 0;
  virtual HRESULT get_Type(MsoControlType* type) = 0;
  // Position in its bar or popup; 0 once deleted.
  virtual HRESULT get_Index(int* index) = 0;
  virtual HRESULT get_Temporary(VARIANT_BOOL* value) = 0;
  // The bar or popup's bar that holds the control; null once deleted.
  virtual HRESULT get_Parent(CommandBar** bar) = 0;
  // Takes the control off its bar. Temporary (optional, ignored here) asks
  // for a deletion only until the host closes. The object stays valid for the
  // references still held, but its properties then fail with E_FAIL (Index
  // gives 0, Parent null; Type, Temporary and the events still answer).
  virtual HRESULT Delete(VARIANT temporary) = 0;
  // As if the user had clicked it: a button fires Click; a popup does nothing.
  // E_FAIL for a disabled or deleted control.
  virtual HRESULT Execute() = 0;
};

struct _CommandBarButton : CommandBarControl {
  static constexpr IID kIid = com::Guid("4D002434-4815-46B4-AA48-FEE72A577D98");
  using Base = CommandBarControl;

  virtual HRESULT get_Style(MsoButtonStyle* style) = 0;
  virtual HRESULT put_Style(MsoButtonStyle style) = 0;
  virtual HRESULT get_FaceId(int* id) = 0;
  virtual HRESULT put_FaceId(int id) = 0;
  // The button holds a reference to the picture; null clears it.
  virtual HRESULT get_Picture(IPictureDisp** picture) = 0;
  virtual HRESULT put_Picture(IPictureDisp* picture) = 0;
  virtual HRESULT get_Mask(IPictureDisp** picture) = 0;
  virtual HRESULT put_Mask(IPictureDisp* picture) = 0;
};
using CommandBarButton = _CommandBarButton;

struct CommandBarPopup : CommandBarControl {
  static constexpr IID kIid = com::Guid("DB71A2FA-06D5-441F-9B50-5B480561BBBF");
  using Base = CommandBarControl;

  virtual HRESULT get_Controls(CommandBarControls** controls) = 0;
  // The popup's own bar (type msoBarTypePopup), which holds the same controls.
  virtual HRESULT get_CommandBar(CommandBar** bar) = 0;
};

struct CommandBarControls : IDispatch {
  static constexpr IID kIid = com::Guid("14F81E8C-1858-4334-BAB5-AF1A61BCE976");
  using Base = IDispatch;

  virtual HRESULT get_Count(int* count) = 0;
  // Index: a number from 1, or a caption (exact match, first in order).
  // DISP_E_BADINDEX when there is no such control.
  virtual HRESULT get_Item(VARIANT index, CommandBarControl** control) = 0;
  // Every argument may be missing (com::VariantMissing). Type: msoControlButton
  // (the default) or msoControlPopup. Id: 1 (the default) for a custom control,
  // another number for a copy of a built-in one. Parameter: text kept on the
  // control. Before: the 1-based position the new control takes, from 1 to
  // Count + 1; missing appends. Temporary: false by default. E_INVALIDARG for
  // another type or a position out of range; E_ACCESSDENIED on a bar
  // protected with msoBarNoCustomize.
  virtual HRESULT Add(VARIANT type, VARIANT id, VARIANT parameter, VARIANT before,
                      VARIANT temporary, CommandBarControl** control) = 0;
  virtual HRESULT get_Parent(CommandBar** bar) = 0;
};

struct CommandBar : IDispatch {
  static constexpr IID kIid = com::Guid("1CAAEBC2-F66D-47B9-AFD1-7C4BF3AFF914");
  using Base = IDispatch;

  virtual HRESULT get_Name(BSTR* name) = 0;
  virtual HRESULT put_Name(BSTR name) = 0;
  virtual HRESULT get_Controls(CommandBarControls** controls) = 0;
  virtual HRESULT get_Protection(MsoBarProtection* protection) = 0;
  virtual HRESULT put_Protection(MsoBarProtection protection) = 0;
  virtual HRESULT get_Visible(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_Visible(VARIANT_BOOL value) = 0;
  virtual HRESULT get_Type(MsoBarType* type) = 0;
  // Position among the command bars; 0 for a popup's own bar.
  virtual HRESULT get_Index(int* index) = 0;
  virtual HRESULT get_Temporary(VARIANT_BOOL* value) = 0;
};

struct _CommandBars : IDispatch {
  static constexpr IID kIid = com::Guid("899E0B65-D5F6-4FAD-94BA-31CD92065B9C");
  using Base = IDispatch;

  virtual HRESULT get_Count(int* count) = 0;
  // Index: a number from 1, or a bar's name (exact match). DISP_E_BADINDEX
  // when there is no such bar.
  virtual HRESULT get_Item(VARIANT index, CommandBar** bar) = 0;
  // Null (and S_FALSE) when no bar has been made the menu bar.
  virtual HRESULT get_ActiveMenuBar(CommandBar** bar) = 0;
  // Appends a bar. Name: its name (empty when missing); E_INVALIDARG when a
  // bar of that name exists. Position: msoBarPopup makes a context menu,
  // anything else a toolbar. MenuBar true makes it the active menu bar.
  virtual HRESULT Add(VARIANT name, VARIANT position, VARIANT menuBar, VARIANT temporary,
                      CommandBar** bar) = 0;
};
using CommandBars = _CommandBars;

// Event interfaces. A button's connection point for _CommandBarButtonEvents
// delivers Click (ctrl as VT_DISPATCH, then CancelDefault as
// VT_BOOL | VT_BYREF); the command bars' point for _CommandBarsEvents delivers
// OnUpdate without arguments.
inline constexpr IID DIID__CommandBarButtonEvents =
    com::Guid("F9393C3A-7388-4384-963F-53B4085F0858");
inline constexpr IID DIID__CommandBarsEvents = com::Guid("CDAFE2F8-9B69-4D0D-AB4A-E302CD025609");
inline constexpr DISPID kDispidClick = 1;
inline constexpr DISPID kDispidOnUpdate = 1;

namespace office {

// A new, empty set of command bars; the caller holds its one reference.
com::ComPtr<_CommandBars> NewCommandBars();

// The host's side. FireClick delivers a click on an enabled, visible button to
// its sinks and gives true; *cancelDefault (when given) tells whether a sink
// asked to cancel the control's default action. Popups, disabled, hidden or
// deleted controls give false and fire nothing.
bool FireClick(CommandBarControl* control, bool* cancelDefault = nullptr);
// Delivers OnUpdate to the bars' sinks; gives the number of sinks called.
int FireUpdate(_CommandBars* bars);
// Called after every change to the bars or their controls (with no lock
// held), so that a window showing them can redraw; empty to stop.
void SetChangeHandler(_CommandBars* bars, std::function<void()> handler);
// What a host closing down does: removes every control and bar that was added
// as temporary, in every bar and popup.
void RemoveTemporary(_CommandBars* bars);

}  // namespace office
