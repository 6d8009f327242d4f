// The stand-in mail client: its application object over the profile's store,
// one explorer with the client's command bars, and the add-ins it loads. It
// plays the client's part of the add-in contract (connection, start-up
// complete, shutdown, disconnection) and the user's actions that raise the
// client's events. Everything runs on the user-interface thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/addin_finder.h"
#include "host/addin_library.h"
#include "platform/com/com.h"
#include "platform/office/command_bars.h"
#include "platform/office/extensibility.h"
#include "platform/outlook/outlook.h"
#include "platform/store/message_store.h"

namespace host {

class MailClient {
 public:
  // Opens the current profile's store (store::SetProfile first) and the
  // application with its explorer and command bars. Null with *error when
  // the store cannot be opened.
  static std::unique_ptr<MailClient> Open(std::string* error);
  // Shuts down (Shutdown) when that was not done.
  ~MailClient();
  MailClient(const MailClient&) = delete;
  MailClient& operator=(const MailClient&) = delete;

  // What the client does at start-up for the ProgID: finds it through the
  // registry, loads its library, creates its object through the class
  // factory and connects it (OnConnection at start-up, then
  // OnStartupComplete). False with *error when it cannot; an add-in whose
  // entry does not ask to load at start-up is skipped (false, no error).
  bool LoadAddin(const std::string& progId, std::string* error);
  // The client closing: the explorer closes, then OnBeginShutdown and
  // OnDisconnection for the add-in, which is released; temporary controls go.
  void Shutdown();
  bool AddinConnected() const { return static_cast<bool>(addin_); }
  // The loaded library's DllCanUnloadNow (S_OK when none is loaded).
  HRESULT CanUnloadNow() const;
  const AddinRegistration& registration() const { return registration_; }

  _Application* application() const { return application_.Get(); }
  _Explorer* explorer() const { return explorer_.Get(); }
  _CommandBars* commandBars() const { return bars_.Get(); }
  _IDTExtensibility2* addin() const { return addin_.Get(); }
  store::MessageStore& store() const { return *store_; }

  // A folder by its path below the top folder ("Inbox", "Spam", "Work\Old");
  // null when there is none.
  com::ComPtr<MAPIFolder> Folder(std::string_view path) const;
  // The store's folder id for such a path; empty when there is none.
  store::EntryId FolderId(std::string_view path) const;

  // The controls an add-in made (custom controls, Id 1) on a bar, in order;
  // on the menu bar the custom popups' items follow each popup.
  std::vector<com::ComPtr<CommandBarControl>> AddinControls(std::u16string_view barName) const;
  // The user clicks a control; false when it fires nothing (disabled, hidden).
  bool Click(CommandBarControl* control);
  // The user right-clicks the selection: the context menu gets its items and
  // the bars update, as before the menu shows. Gives the sinks called.
  int ContextMenuUpdate(bool severalSelected);

  // The user shows a folder, selects items, pastes, deletes.
  bool ShowFolder(std::string_view path);
  // Selects every item of the current folder; gives how many.
  int SelectAll();
  bool PasteInto(std::string_view path);
  bool DeleteSelection();

  // The user opens or closes an item window (the client only counts them).
  bool OpenInspector();
  bool CloseInspector();
  // The user closes the explorer window (its Close event fires).
  void CloseExplorer();

  // New mail arrives in the Inbox.
  bool DeliverNewMail(std::string_view bytes, store::EntryId* id, std::string* error);

 private:
  MailClient() = default;

  std::shared_ptr<store::MessageStore> store_;
  com::ComPtr<_Application> application_;
  com::ComPtr<_Explorer> explorer_;
  com::ComPtr<_CommandBars> bars_;
  AddinRegistration registration_;
  std::unique_ptr<AddinLibrary> library_;
  com::ComPtr<_IDTExtensibility2> addin_;
  bool shutDown_ = false;
};

// Runs the user-interface tasks until none is left (new-mail notifications
// and what they post in turn).
void RunUiTasks();

}  // namespace host
