#include "platform/office/command_bars.h"

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/connection_point.h"

namespace office {
namespace {

using com::ComPtr;

// State shared by one set of bars and everything on it. The lock is recursive
// because the last Release of a control may happen while a bar is being
// changed, and its destructor takes the lock again.
struct Tree {
  std::recursive_mutex mutex;
  std::function<void()> onChange;

  void Changed() {
    std::function<void()> handler;
    {
      std::lock_guard<std::recursive_mutex> lock(mutex);
      handler = onChange;
    }
    if (handler) handler();
  }
};
using Lock = std::lock_guard<std::recursive_mutex>;

// ---- Arguments ------------------------------------------------------------------

const VARIANT& Deref(const VARIANT& v) { return com::VariantValue(v); }

bool IsAbsent(const VARIANT& arg) {
  const VARIANT& v = Deref(arg);
  return com::IsMissing(v) || v.vt == VT_EMPTY;
}

bool ToInt(const VARIANT& arg, int* out) { return com::VariantToInt(arg, out); }

bool ToBool(const VARIANT& arg, bool* out) {
  const VARIANT& v = Deref(arg);
  if (v.vt == VT_BOOL) {
    *out = v.boolVal != VARIANT_FALSE;
    return true;
  }
  if (v.vt == (VT_BOOL | VT_BYREF)) {
    *out = *v.pboolVal != VARIANT_FALSE;
    return true;
  }
  int n = 0;
  if (!ToInt(v, &n)) return false;
  *out = n != 0;
  return true;
}

bool ToText(const VARIANT& arg, std::u16string* out) {
  const VARIANT& v = Deref(arg);
  BSTR b = nullptr;
  if (v.vt == VT_BSTR) {
    b = v.bstrVal;
  } else if (v.vt == (VT_BSTR | VT_BYREF)) {
    b = *v.pbstrVal;
  } else {
    return false;
  }
  out->assign(b ? b : u"", b ? SysStringLen(b) : 0);
  return true;
}

std::u16string FromBstr(BSTR b) { return std::u16string(b ? b : u"", b ? SysStringLen(b) : 0); }

HRESULT GiveText(const std::u16string& text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

VARIANT_BOOL ToVariantBool(bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }

template <class T>
HRESULT GiveInterface(T* object, T** out) {
  if (!out) return E_POINTER;
  *out = object;
  if (object) object->AddRef();
  return S_OK;
}

// ---- Common parts ------------------------------------------------------------------

// Late binding is not offered: callers use the interfaces.
template <class First, class... Rest>
using Object = com::DispatchObject<First, Rest...>;

class BarImpl;
class BarsImpl;

// What every control has, reached from the bars without knowing its kind.
class ControlNode {
 public:
  ControlNode(std::shared_ptr<Tree> tree, MsoControlType type, int id, std::u16string parameter,
              bool temporary)
      : tree_(std::move(tree)),
        type_(type),
        id_(id),
        parameter_(std::move(parameter)),
        temporary_(temporary) {}
  virtual ~ControlNode() = default;
  ControlNode(const ControlNode&) = delete;
  ControlNode& operator=(const ControlNode&) = delete;

  virtual CommandBarControl* Interface() = 0;
  // The popup's own bar; null for a button.
  virtual BarImpl* PopupBar() { return nullptr; }
  // Delivers a click; false when the control has no Click event.
  virtual bool Click(bool* cancelDefault) = 0;

  // All below under the tree's lock.
  BarImpl* parent_ = nullptr;
  bool deleted_ = false;

 protected:
  std::shared_ptr<Tree> tree_;
  MsoControlType type_;
  int id_;
  std::u16string parameter_;
  bool temporary_;
  std::u16string caption_;
  std::u16string tag_;
  std::u16string helpFile_;
  int helpContextId_ = 0;
  int priority_ = 0;
  bool enabled_ = true;
  bool visible_ = true;
  bool beginGroup_ = false;

  friend class BarImpl;
  friend bool office::FireClick(CommandBarControl*, bool*);
};

ControlNode* NodeOf(IUnknown* control) { return dynamic_cast<ControlNode*>(control); }

// The controls of one bar. It is part of its bar: it counts its references on
// the bar, so a caller holding only the collection keeps the bar alive.
class ControlsImpl final : public CommandBarControls {
 public:
  explicit ControlsImpl(BarImpl* bar) : bar_(bar) {}
  ControlsImpl(const ControlsImpl&) = delete;
  ControlsImpl& operator=(const ControlsImpl&) = delete;

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown || com::Implements<CommandBarControls>(iid)) {
      *object = static_cast<CommandBarControls*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }

  HRESULT get_Count(int* count) override;
  HRESULT get_Item(VARIANT index, CommandBarControl** control) override;
  HRESULT Add(VARIANT type, VARIANT id, VARIANT parameter, VARIANT before, VARIANT temporary,
              CommandBarControl** control) override;
  HRESULT get_Parent(CommandBar** bar) override;
  // Dies with its bar, as a member of it.
  ~ControlsImpl() override = default;

 private:
  BarImpl* bar_;
};

class BarImpl final : public Object<CommandBar> {
 public:
  BarImpl(std::shared_ptr<Tree> tree, std::u16string name, MsoBarType type, bool temporary)
      : tree_(std::move(tree)), name_(std::move(name)), type_(type), temporary_(temporary) {}

  HRESULT get_Name(BSTR* name) override {
    Lock lock(tree_->mutex);
    return GiveText(name_, name);
  }
  HRESULT put_Name(BSTR name) override {
    {
      Lock lock(tree_->mutex);
      name_ = FromBstr(name);
    }
    tree_->Changed();
    return S_OK;
  }
  HRESULT get_Controls(CommandBarControls** controls) override {
    return GiveInterface<CommandBarControls>(&controls_, controls);
  }
  HRESULT get_Protection(MsoBarProtection* protection) override {
    if (!protection) return E_POINTER;
    Lock lock(tree_->mutex);
    *protection = protection_;
    return S_OK;
  }
  HRESULT put_Protection(MsoBarProtection protection) override {
    Lock lock(tree_->mutex);
    protection_ = protection;
    return S_OK;
  }
  HRESULT get_Visible(VARIANT_BOOL* value) override {
    if (!value) return E_POINTER;
    Lock lock(tree_->mutex);
    *value = ToVariantBool(visible_);
    return S_OK;
  }
  HRESULT put_Visible(VARIANT_BOOL value) override {
    {
      Lock lock(tree_->mutex);
      visible_ = value != VARIANT_FALSE;
    }
    tree_->Changed();
    return S_OK;
  }
  HRESULT get_Type(MsoBarType* type) override {
    if (!type) return E_POINTER;
    *type = type_;
    return S_OK;
  }
  HRESULT get_Index(int* index) override;
  HRESULT get_Temporary(VARIANT_BOOL* value) override {
    if (!value) return E_POINTER;
    *value = ToVariantBool(temporary_);
    return S_OK;
  }

  // Under the lock.
  const std::u16string& Name() const { return name_; }
  bool Temporary() const { return temporary_; }
  bool Customizable() const { return (protection_ & msoBarNoCustomize) == 0; }
  std::size_t Count() const { return items_.size(); }
  ControlNode* At(std::size_t i) const { return NodeOf(items_[i].Get()); }
  int IndexOf(const ControlNode* node) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (At(i) == node) return static_cast<int>(i + 1);
    }
    return 0;
  }
  void Insert(std::size_t position, ComPtr<CommandBarControl> control) {
    NodeOf(control.Get())->parent_ = this;
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(position), std::move(control));
  }
  // Takes the control off the bar; the caller drops the reference after
  // letting go of the lock.
  ComPtr<CommandBarControl> Remove(ControlNode* node) {
    for (auto it = items_.begin(); it != items_.end(); ++it) {
      if (NodeOf(it->Get()) == node) {
        ComPtr<CommandBarControl> taken = std::move(*it);
        items_.erase(it);
        node->parent_ = nullptr;
        node->deleted_ = true;
        return taken;
      }
    }
    return nullptr;
  }
  // Removes the temporary controls of this bar and of its popups' bars.
  void TakeTemporary(std::vector<ComPtr<CommandBarControl>>* taken) {
    for (std::size_t i = 0; i < items_.size();) {
      ControlNode* node = At(i);
      if (BarImpl* sub = node->PopupBar()) sub->TakeTemporary(taken);
      if (node->temporary_) {
        taken->push_back(Remove(node));
      } else {
        ++i;
      }
    }
  }

  std::shared_ptr<Tree> tree_;
  BarsImpl* owner_ = nullptr;  // under the lock; null for a popup's bar

 private:
  ~BarImpl() override {
    Lock lock(tree_->mutex);
    for (auto& item : items_) NodeOf(item.Get())->parent_ = nullptr;
  }

  friend class ControlsImpl;
  ControlsImpl controls_{this};
  std::u16string name_;
  MsoBarType type_;
  bool temporary_;
  MsoBarProtection protection_ = msoBarNoProtection;
  bool visible_ = true;
  std::vector<ComPtr<CommandBarControl>> items_;
};

ULONG ControlsImpl::AddRef() { return bar_->AddRef(); }
ULONG ControlsImpl::Release() { return bar_->Release(); }

// The parts that buttons and popups share, over their own interface I.
template <class I, class... Extra>
class ControlImpl : public Object<I, Extra...>, public ControlNode {
 public:
  ControlImpl(std::shared_ptr<Tree> tree, MsoControlType type, int id, std::u16string parameter,
              bool temporary)
      : ControlNode(std::move(tree), type, id, std::move(parameter), temporary) {}

  CommandBarControl* Interface() override { return this; }

  HRESULT get_Caption(BSTR* caption) override { return GetText(caption_, caption); }
  HRESULT put_Caption(BSTR caption) override { return PutText(&caption_, caption); }
  HRESULT get_BeginGroup(VARIANT_BOOL* value) override { return GetBool(beginGroup_, value); }
  HRESULT put_BeginGroup(VARIANT_BOOL value) override { return PutBool(&beginGroup_, value); }
  HRESULT get_Enabled(VARIANT_BOOL* value) override { return GetBool(enabled_, value); }
  HRESULT put_Enabled(VARIANT_BOOL value) override { return PutBool(&enabled_, value); }
  HRESULT get_Visible(VARIANT_BOOL* value) override { return GetBool(visible_, value); }
  HRESULT put_Visible(VARIANT_BOOL value) override { return PutBool(&visible_, value); }
  HRESULT get_Tag(BSTR* tag) override { return GetText(tag_, tag); }
  HRESULT put_Tag(BSTR tag) override { return PutText(&tag_, tag); }
  HRESULT get_Parameter(BSTR* parameter) override { return GetText(parameter_, parameter); }
  HRESULT put_Parameter(BSTR parameter) override { return PutText(&parameter_, parameter); }
  HRESULT get_HelpFile(BSTR* path) override { return GetText(helpFile_, path); }
  HRESULT put_HelpFile(BSTR path) override { return PutText(&helpFile_, path); }
  HRESULT get_HelpContextId(int* id) override { return GetInt(helpContextId_, id); }
  HRESULT put_HelpContextId(int id) override { return PutInt(&helpContextId_, id); }
  HRESULT get_Priority(int* priority) override { return GetInt(priority_, priority); }
  HRESULT put_Priority(int priority) override { return PutInt(&priority_, priority); }
  HRESULT get_Id(int* id) override { return GetInt(id_, id); }
  HRESULT get_Type(MsoControlType* type) override {
    if (!type) return E_POINTER;
    *type = type_;
    return S_OK;
  }
  HRESULT get_Index(int* index) override {
    if (!index) return E_POINTER;
    Lock lock(tree_->mutex);
    *index = parent_ ? parent_->IndexOf(this) : 0;
    return S_OK;
  }
  HRESULT get_Temporary(VARIANT_BOOL* value) override {
    if (!value) return E_POINTER;
    *value = ToVariantBool(temporary_);
    return S_OK;
  }
  HRESULT get_Parent(CommandBar** bar) override {
    Lock lock(tree_->mutex);
    return GiveInterface<CommandBar>(parent_, bar);
  }
  HRESULT Delete(VARIANT) override {
    ComPtr<CommandBarControl> taken;
    {
      Lock lock(tree_->mutex);
      if (deleted_) return E_FAIL;
      if (parent_) {
        if (!parent_->Customizable()) return E_ACCESSDENIED;
        taken = parent_->Remove(this);
      }
      deleted_ = true;
    }
    tree_->Changed();
    return S_OK;  // taken is dropped here, after the lock
  }
  HRESULT Execute() override {
    {
      Lock lock(tree_->mutex);
      if (deleted_ || !enabled_) return E_FAIL;
    }
    Click(nullptr);
    return S_OK;
  }

 protected:
  HRESULT GetText(const std::u16string& field, BSTR* out) {
    Lock lock(tree_->mutex);
    if (deleted_) return E_FAIL;
    return GiveText(field, out);
  }
  HRESULT PutText(std::u16string* field, BSTR value) {
    {
      Lock lock(tree_->mutex);
      if (deleted_) return E_FAIL;
      *field = FromBstr(value);
    }
    tree_->Changed();
    return S_OK;
  }
  HRESULT GetBool(const bool& field, VARIANT_BOOL* out) {
    if (!out) return E_POINTER;
    Lock lock(tree_->mutex);
    if (deleted_) return E_FAIL;
    *out = ToVariantBool(field);
    return S_OK;
  }
  HRESULT PutBool(bool* field, VARIANT_BOOL value) {
    {
      Lock lock(tree_->mutex);
      if (deleted_) return E_FAIL;
      *field = value != VARIANT_FALSE;
    }
    tree_->Changed();
    return S_OK;
  }
  HRESULT GetInt(const int& field, int* out) {
    if (!out) return E_POINTER;
    Lock lock(tree_->mutex);
    if (deleted_) return E_FAIL;
    *out = field;
    return S_OK;
  }
  HRESULT PutInt(int* field, int value) {
    {
      Lock lock(tree_->mutex);
      if (deleted_) return E_FAIL;
      *field = value;
    }
    tree_->Changed();
    return S_OK;
  }
  template <class T>
  HRESULT GetPicture(const ComPtr<T>& field, T** out) {
    Lock lock(tree_->mutex);
    if (deleted_) return E_FAIL;
    return GiveInterface<T>(field.Get(), out);
  }
  template <class T>
  HRESULT PutPicture(ComPtr<T>* field, T* value) {
    ComPtr<T> old;
    {
      Lock lock(tree_->mutex);
      if (deleted_) return E_FAIL;
      old = std::move(*field);
      *field = ComPtr<T>(value);
    }
    tree_->Changed();
    return S_OK;
  }
};

class ButtonImpl final : public ControlImpl<_CommandBarButton, IConnectionPointContainer> {
 public:
  using ControlImpl::ControlImpl;

  HRESULT get_Style(MsoButtonStyle* style) override {
    if (!style) return E_POINTER;
    Lock lock(tree_->mutex);
    if (deleted_) return E_FAIL;
    *style = style_;
    return S_OK;
  }
  HRESULT put_Style(MsoButtonStyle style) override {
    {
      Lock lock(tree_->mutex);
      if (deleted_) return E_FAIL;
      style_ = style;
    }
    tree_->Changed();
    return S_OK;
  }
  HRESULT get_FaceId(int* id) override { return GetInt(faceId_, id); }
  HRESULT put_FaceId(int id) override { return PutInt(&faceId_, id); }
  HRESULT get_Picture(IPictureDisp** picture) override { return GetPicture(picture_, picture); }
  HRESULT put_Picture(IPictureDisp* picture) override { return PutPicture(&picture_, picture); }
  HRESULT get_Mask(IPictureDisp** picture) override { return GetPicture(mask_, picture); }
  HRESULT put_Mask(IPictureDisp* picture) override { return PutPicture(&mask_, picture); }

  HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override {
    if (points) *points = nullptr;
    return E_NOTIMPL;
  }
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
    return points_.Find(iid, point);
  }

  bool Click(bool* cancelDefault) override {
    ComPtr<ButtonImpl> self(this);  // a sink may delete and release the button
    VARIANT_BOOL cancel = VARIANT_FALSE;
    VARIANT args[2] = {com::VariantDispatch(static_cast<_CommandBarButton*>(this)),
                       com::VariantByRefBool(&cancel)};
    clicks_.Fire(kDispidClick, args, 2);
    VariantClear(&args[0]);
    if (cancelDefault) *cancelDefault = cancel != VARIANT_FALSE;
    return true;
  }

 private:
  ~ButtonImpl() override = default;

  MsoButtonStyle style_ = msoButtonAutomatic;
  int faceId_ = 0;
  ComPtr<IPictureDisp> picture_;
  ComPtr<IPictureDisp> mask_;
  com::ConnectionPoints points_{this};
  com::ConnectionPoint& clicks_ = points_.Add(DIID__CommandBarButtonEvents);
};

class PopupImpl final : public ControlImpl<CommandBarPopup> {
 public:
  PopupImpl(std::shared_ptr<Tree> tree, int id, std::u16string parameter, bool temporary)
      : ControlImpl(tree, msoControlPopup, id, std::move(parameter), temporary),
        bar_(ComPtr<BarImpl>::Adopt(new BarImpl(tree, u"", msoBarTypePopup, temporary))) {}

  BarImpl* PopupBar() override { return bar_.Get(); }
  bool Click(bool*) override { return false; }

  HRESULT get_Controls(CommandBarControls** controls) override {
    Lock lock(tree_->mutex);
    if (deleted_) return E_FAIL;
    return bar_->get_Controls(controls);
  }
  HRESULT get_CommandBar(CommandBar** bar) override {
    Lock lock(tree_->mutex);
    if (deleted_) return E_FAIL;
    return GiveInterface<CommandBar>(bar_.Get(), bar);
  }

 private:
  ~PopupImpl() override = default;

  ComPtr<BarImpl> bar_;  // holds no reference back to the popup: no cycle
};

HRESULT ControlsImpl::get_Count(int* count) {
  if (!count) return E_POINTER;
  Lock lock(bar_->tree_->mutex);
  *count = static_cast<int>(bar_->Count());
  return S_OK;
}

HRESULT ControlsImpl::get_Item(VARIANT index, CommandBarControl** control) {
  if (!control) return E_POINTER;
  *control = nullptr;
  Lock lock(bar_->tree_->mutex);
  int n = 0;
  std::u16string caption;
  if (ToInt(index, &n)) {
    if (n < 1 || static_cast<std::size_t>(n) > bar_->Count()) return DISP_E_BADINDEX;
    return GiveInterface(bar_->At(n - 1)->Interface(), control);
  }
  if (ToText(index, &caption)) {
    for (std::size_t i = 0; i < bar_->Count(); ++i) {
      ControlNode* node = bar_->At(i);
      BSTR text = nullptr;
      bool same = SUCCEEDED(node->Interface()->get_Caption(&text)) && FromBstr(text) == caption;
      SysFreeString(text);
      if (same) return GiveInterface(node->Interface(), control);
    }
    return DISP_E_BADINDEX;
  }
  return DISP_E_TYPEMISMATCH;
}

HRESULT ControlsImpl::Add(VARIANT type, VARIANT id, VARIANT parameter, VARIANT before,
                          VARIANT temporary, CommandBarControl** control) {
  if (!control) return E_POINTER;
  *control = nullptr;
  int kind = msoControlButton;
  int controlId = 1;
  std::u16string param;
  bool temp = false;
  if (!IsAbsent(type) && !ToInt(type, &kind)) return E_INVALIDARG;
  if (kind != msoControlButton && kind != msoControlPopup) return E_INVALIDARG;
  if (!IsAbsent(id) && !ToInt(id, &controlId)) return E_INVALIDARG;
  if (!IsAbsent(parameter) && !ToText(parameter, &param)) return E_INVALIDARG;
  if (!IsAbsent(temporary) && !ToBool(temporary, &temp)) return E_INVALIDARG;

  std::shared_ptr<Tree> tree = bar_->tree_;
  {
    Lock lock(tree->mutex);
    if (!bar_->Customizable()) return E_ACCESSDENIED;
    std::size_t position = bar_->Count();
    if (!IsAbsent(before)) {
      int b = 0;
      if (!ToInt(before, &b) || b < 1 || static_cast<std::size_t>(b) > bar_->Count() + 1) {
        return E_INVALIDARG;
      }
      position = static_cast<std::size_t>(b - 1);
    }
    ComPtr<CommandBarControl> made;
    if (kind == msoControlPopup) {
      made = ComPtr<CommandBarControl>::Adopt(new PopupImpl(tree, controlId, param, temp));
    } else {
      made = ComPtr<CommandBarControl>::Adopt(
          new ButtonImpl(tree, msoControlButton, controlId, param, temp));
    }
    made->AddRef();
    *control = made.Get();
    bar_->Insert(position, std::move(made));
  }
  tree->Changed();
  return S_OK;
}

HRESULT ControlsImpl::get_Parent(CommandBar** bar) { return GiveInterface<CommandBar>(bar_, bar); }

class BarsImpl final : public Object<_CommandBars, IConnectionPointContainer> {
 public:
  BarsImpl() : tree_(std::make_shared<Tree>()) {}

  HRESULT get_Count(int* count) override {
    if (!count) return E_POINTER;
    Lock lock(tree_->mutex);
    *count = static_cast<int>(bars_.size());
    return S_OK;
  }
  HRESULT get_Item(VARIANT index, CommandBar** bar) override {
    if (!bar) return E_POINTER;
    *bar = nullptr;
    Lock lock(tree_->mutex);
    int n = 0;
    std::u16string name;
    if (ToInt(index, &n)) {
      if (n < 1 || static_cast<std::size_t>(n) > bars_.size()) return DISP_E_BADINDEX;
      return GiveInterface<CommandBar>(bars_[n - 1].Get(), bar);
    }
    if (ToText(index, &name)) {
      BarImpl* found = Find(name);
      return found ? GiveInterface<CommandBar>(found, bar) : DISP_E_BADINDEX;
    }
    return DISP_E_TYPEMISMATCH;
  }
  HRESULT get_ActiveMenuBar(CommandBar** bar) override {
    if (!bar) return E_POINTER;
    Lock lock(tree_->mutex);
    GiveInterface<CommandBar>(menuBar_, bar);
    return menuBar_ ? S_OK : S_FALSE;
  }
  HRESULT Add(VARIANT name, VARIANT position, VARIANT menuBar, VARIANT temporary,
              CommandBar** bar) override {
    if (!bar) return E_POINTER;
    *bar = nullptr;
    std::u16string text;
    int where = msoBarTop;
    bool isMenu = false;
    bool temp = false;
    if (!IsAbsent(name) && !ToText(name, &text)) return E_INVALIDARG;
    if (!IsAbsent(position) && !ToInt(position, &where)) return E_INVALIDARG;
    if (!IsAbsent(menuBar) && !ToBool(menuBar, &isMenu)) return E_INVALIDARG;
    if (!IsAbsent(temporary) && !ToBool(temporary, &temp)) return E_INVALIDARG;
    {
      Lock lock(tree_->mutex);
      if (!text.empty() && Find(text)) return E_INVALIDARG;
      MsoBarType type = isMenu               ? msoBarTypeMenuBar
                        : where == msoBarPopup ? msoBarTypePopup
                                               : msoBarTypeNormal;
      ComPtr<BarImpl> made = ComPtr<BarImpl>::Adopt(new BarImpl(tree_, text, type, temp));
      made->owner_ = this;
      if (isMenu) menuBar_ = made.Get();
      made->AddRef();
      *bar = made.Get();
      bars_.push_back(std::move(made));
    }
    tree_->Changed();
    return S_OK;
  }

  HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override {
    if (points) *points = nullptr;
    return E_NOTIMPL;
  }
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
    return points_.Find(iid, point);
  }

  int FireUpdate() { return updates_.Fire(kDispidOnUpdate); }

  void SetChangeHandler(std::function<void()> handler) {
    Lock lock(tree_->mutex);
    tree_->onChange = std::move(handler);
  }

  void RemoveTemporary() {
    std::vector<ComPtr<CommandBarControl>> controls;
    std::vector<ComPtr<BarImpl>> bars;
    {
      Lock lock(tree_->mutex);
      for (auto it = bars_.begin(); it != bars_.end();) {
        (*it)->TakeTemporary(&controls);
        if ((*it)->Temporary()) {
          if (menuBar_ == it->Get()) menuBar_ = nullptr;
          (*it)->owner_ = nullptr;
          bars.push_back(std::move(*it));
          it = bars_.erase(it);
        } else {
          ++it;
        }
      }
    }
    tree_->Changed();
  }

  int IndexOf(const BarImpl* bar) const {
    for (std::size_t i = 0; i < bars_.size(); ++i) {
      if (bars_[i].Get() == bar) return static_cast<int>(i + 1);
    }
    return 0;
  }

 private:
  ~BarsImpl() override {
    Lock lock(tree_->mutex);
    for (auto& bar : bars_) bar->owner_ = nullptr;
  }

  BarImpl* Find(const std::u16string& name) const {
    for (auto& bar : bars_) {
      if (bar->Name() == name) return bar.Get();
    }
    return nullptr;
  }

  std::shared_ptr<Tree> tree_;
  std::vector<ComPtr<BarImpl>> bars_;
  BarImpl* menuBar_ = nullptr;
  com::ConnectionPoints points_{this};
  com::ConnectionPoint& updates_ = points_.Add(DIID__CommandBarsEvents);
};

HRESULT BarImpl::get_Index(int* index) {
  if (!index) return E_POINTER;
  Lock lock(tree_->mutex);
  *index = owner_ ? owner_->IndexOf(this) : 0;
  return S_OK;
}

}  // namespace

com::ComPtr<_CommandBars> NewCommandBars() {
  return com::ComPtr<_CommandBars>::Adopt(new BarsImpl);
}

bool FireClick(CommandBarControl* control, bool* cancelDefault) {
  if (cancelDefault) *cancelDefault = false;
  ControlNode* node = control ? NodeOf(control) : nullptr;
  if (!node) return false;
  {
    Lock lock(node->tree_->mutex);
    if (node->deleted_ || !node->enabled_ || !node->visible_) return false;
  }
  return node->Click(cancelDefault);
}

int FireUpdate(_CommandBars* bars) {
  auto* impl = dynamic_cast<BarsImpl*>(bars);
  return impl ? impl->FireUpdate() : 0;
}

void SetChangeHandler(_CommandBars* bars, std::function<void()> handler) {
  if (auto* impl = dynamic_cast<BarsImpl*>(bars)) impl->SetChangeHandler(std::move(handler));
}

void RemoveTemporary(_CommandBars* bars) {
  if (auto* impl = dynamic_cast<BarsImpl*>(bars)) impl->RemoveTemporary();
}

}  // namespace office
