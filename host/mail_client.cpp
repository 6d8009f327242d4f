#include "host/mail_client.h"

#include "platform/office/explorer_bars.h"
#include "platform/outlook/driver.h"
#include "platform/store/profile.h"
#include "platform/win/ui_thread.h"

namespace host {
namespace {

std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '\\' || c == '/') {
      if (!part.empty()) parts.push_back(std::move(part));
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

com::ComPtr<CommandBar> BarNamed(_CommandBars* bars, std::u16string_view name) {
  com::ComPtr<CommandBar> bar;
  VARIANT index = com::VariantBstr(name);
  bars->get_Item(index, bar.Put());
  VariantClear(&index);
  return bar;
}

std::vector<com::ComPtr<CommandBarControl>> ControlsOf(CommandBarControls* controls) {
  std::vector<com::ComPtr<CommandBarControl>> result;
  int count = 0;
  if (!controls || FAILED(controls->get_Count(&count))) return result;
  for (int i = 1; i <= count; ++i) {
    com::ComPtr<CommandBarControl> control;
    if (SUCCEEDED(controls->get_Item(com::VariantI4(i), control.Put())) && control) {
      result.push_back(control);
    }
  }
  return result;
}

void AddCustom(CommandBarControls* controls, std::vector<com::ComPtr<CommandBarControl>>* out) {
  for (const com::ComPtr<CommandBarControl>& control : ControlsOf(controls)) {
    int id = 0;
    control->get_Id(&id);
    MsoControlType type = msoControlButton;
    control->get_Type(&type);
    // Built-in popups hold the add-ins' items too (the help item).
    if (type == msoControlPopup) {
      if (id == 1) out->push_back(control);
      if (com::ComPtr<CommandBarPopup> popup = control.As<CommandBarPopup>()) {
        com::ComPtr<CommandBarControls> items;
        popup->get_Controls(items.Put());
        AddCustom(items.Get(), out);
      }
    } else if (id == 1) {
      out->push_back(control);
    }
  }
}

}  // namespace

void RunUiTasks() {
  while (win::RunPendingUiTasks() > 0) {
  }
}

std::unique_ptr<MailClient> MailClient::Open(std::string* error) {
  std::unique_ptr<MailClient> client(new MailClient);
  store::Status status = store::OpenProfileStore(&client->store_);
  if (!status.ok()) {
    if (error) *error = "cannot open the mail store: " + status.message();
    return nullptr;
  }
  HRESULT hr = outlook::CreateApplication(client->application_.Put());
  if (FAILED(hr) || !client->application_) {
    if (error) *error = "cannot start the mail client's application (" + std::to_string(hr) + ")";
    return nullptr;
  }
  client->application_->ActiveExplorer(client->explorer_.Put());
  client->bars_ = office::NewExplorerCommandBars();
  if (!client->explorer_ || !client->bars_ ||
      FAILED(outlook::SetCommandBars(client->explorer_.Get(), client->bars_.Get()))) {
    if (error) *error = "cannot open the explorer with its command bars";
    return nullptr;
  }
  return client;
}

MailClient::~MailClient() { Shutdown(); }

bool MailClient::LoadAddin(const std::string& progId, std::string* error) {
  if (!FindAddin(progId, &registration_, error)) return false;
  if (!LoadsAtStartup(registration_)) {
    if (error) error->clear();
    return false;
  }
  library_ = AddinLibrary::Load(registration_.serverPath, error);
  if (!library_) return false;
  com::ComPtr<IClassFactory> factory;
  HRESULT hr = library_->GetClassObject(registration_.clsid, IID_IClassFactory, factory.PutVoid());
  if (FAILED(hr) || !factory) {
    if (error) *error = "DllGetClassObject gave no class factory (" + std::to_string(hr) + ")";
    return false;
  }
  hr = factory->CreateInstance(nullptr, IID__IDTExtensibility2, addin_.PutVoid());
  if (FAILED(hr) || !addin_) {
    if (error) *error = "the class factory made no add-in object (" + std::to_string(hr) + ")";
    return false;
  }
  factory.Reset();
  // The add-in's results are not failures the client acts on.
  addin_->OnConnection(application_.Get(), kConnectAtStartup, nullptr, nullptr);
  addin_->OnStartupComplete(nullptr);
  RunUiTasks();
  shutDown_ = false;
  return true;
}

void MailClient::Shutdown() {
  if (shutDown_) return;
  shutDown_ = true;
  CloseExplorer();
  if (addin_) {
    addin_->OnBeginShutdown(nullptr);
    addin_->OnDisconnection(kDisconnectHostShutdown, nullptr);
    addin_.Reset();
  }
  RunUiTasks();
  if (bars_) office::RemoveTemporary(bars_.Get());
}

HRESULT MailClient::CanUnloadNow() const { return library_ ? library_->CanUnloadNow() : S_OK; }

com::ComPtr<MAPIFolder> MailClient::Folder(std::string_view path) const {
  com::ComPtr<_NameSpace> ns;
  BSTR mapi = com::BstrFromUtf8("MAPI");
  application_->GetNamespace(mapi, ns.Put());
  SysFreeString(mapi);
  if (!ns) return nullptr;
  com::ComPtr<MAPIFolder> inbox;
  ns->GetDefaultFolder(olFolderInbox, inbox.Put());
  if (!inbox) return nullptr;
  com::ComPtr<IDispatch> parent;
  inbox->get_Parent(parent.Put());
  com::ComPtr<MAPIFolder> folder = parent.As<MAPIFolder>();
  for (const std::string& name : SplitPath(path)) {
    if (!folder) return nullptr;
    com::ComPtr<_Folders> folders;
    folder->get_Folders(folders.Put());
    if (!folders) return nullptr;
    com::ComPtr<MAPIFolder> next;
    VARIANT index;
    VariantInit(&index);
    index.vt = VT_BSTR;
    index.bstrVal = com::BstrFromUtf8(name);
    folders->Item(index, next.Put());
    VariantClear(&index);
    folder = next;
  }
  return folder;
}

store::EntryId MailClient::FolderId(std::string_view path) const {
  store::EntryId id = store_->topFolderId();
  for (const std::string& name : SplitPath(path)) {
    std::vector<store::FolderInfo> folders;
    if (!store_->ListFolders(id, &folders).ok()) return {};
    store::EntryId found;
    for (const store::FolderInfo& f : folders) {
      if (f.name == name) found = f.id;
    }
    if (found.empty()) return {};
    id = found;
  }
  return id;
}

std::vector<com::ComPtr<CommandBarControl>> MailClient::AddinControls(
    std::u16string_view barName) const {
  std::vector<com::ComPtr<CommandBarControl>> result;
  com::ComPtr<CommandBar> bar = BarNamed(bars_.Get(), barName);
  if (!bar) return result;
  com::ComPtr<CommandBarControls> controls;
  bar->get_Controls(controls.Put());
  AddCustom(controls.Get(), &result);
  return result;
}

bool MailClient::Click(CommandBarControl* control) {
  bool fired = control && office::FireClick(control);
  RunUiTasks();
  return fired;
}

int MailClient::ContextMenuUpdate(bool severalSelected) {
  office::SetContextMenuItems(bars_.Get(), severalSelected);
  int called = office::FireUpdate(bars_.Get());
  RunUiTasks();
  return called;
}

bool MailClient::ShowFolder(std::string_view path) {
  com::ComPtr<MAPIFolder> folder = Folder(path);
  if (!folder || !explorer_) return false;
  bool ok = SUCCEEDED(outlook::SelectFolder(explorer_.Get(), folder.Get()));
  // Showing another folder updates the bars, as the client's window does.
  if (ok) office::FireUpdate(bars_.Get());
  RunUiTasks();
  return ok;
}

int MailClient::SelectAll() {
  com::ComPtr<MAPIFolder> folder;
  if (!explorer_ || FAILED(explorer_->get_CurrentFolder(folder.Put())) || !folder) return 0;
  com::ComPtr<_Items> items;
  folder->get_Items(items.Put());
  LONG count = 0;
  if (!items || FAILED(items->get_Count(&count))) return 0;
  std::vector<com::ComPtr<IDispatch>> held;
  std::vector<IDispatch*> selection;
  for (LONG i = 1; i <= count; ++i) {
    com::ComPtr<IDispatch> item;
    if (SUCCEEDED(items->Item(com::VariantI4(i), item.Put())) && item) {
      selection.push_back(item.Get());
      held.push_back(item);
    }
  }
  if (FAILED(outlook::SelectItems(explorer_.Get(), selection))) return 0;
  return static_cast<int>(selection.size());
}

bool MailClient::PasteInto(std::string_view path) {
  com::ComPtr<MAPIFolder> target = Folder(path);
  if (!target || !explorer_) return false;
  bool ok = SUCCEEDED(outlook::PasteSelection(explorer_.Get(), target.Get()));
  RunUiTasks();
  return ok;
}

bool MailClient::DeleteSelection() {
  if (!explorer_) return false;
  bool ok = SUCCEEDED(outlook::DeleteSelection(explorer_.Get()));
  RunUiTasks();
  return ok;
}

bool MailClient::OpenInspector() { return SUCCEEDED(outlook::OpenInspector(application_.Get())); }

bool MailClient::CloseInspector() {
  return SUCCEEDED(outlook::CloseInspector(application_.Get()));
}

void MailClient::CloseExplorer() {
  if (!explorer_) return;
  explorer_->Close();
  explorer_.Reset();
  RunUiTasks();
}

bool MailClient::DeliverNewMail(std::string_view bytes, store::EntryId* id, std::string* error) {
  store::EntryId newId;
  store::Status status = store_->Deliver(store_->StandardFolderId(store::StandardFolder::kInbox),
                                         bytes, store::DeliverOptions{}, &newId);
  if (!status.ok()) {
    if (error) *error = "cannot deliver: " + status.message();
    return false;
  }
  if (id) *id = newId;
  return true;
}

}  // namespace host
