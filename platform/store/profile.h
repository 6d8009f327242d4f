// The mail profile of the process: its name, the store it opens by default
// and the personal address book beside it. Tests and the host set it before
// the first session logs on.
//
// Defaults: the store in $QV_MAIL_STORE, else beside a drive root given by
// $QV_DRIVE_ROOT (that folder's name + "_mail"), else
// $XDG_DATA_HOME/quorvane/Mail, else ~/.local/share/quorvane/Mail; the
// address book "contacts.vcf" in the
// folder that holds the store (or $QV_ADDRESS_BOOK); the profile name
// $QV_MAIL_PROFILE, else "Default"; the layout $QV_MAIL_LAYOUT, else none
// (each store's own, folder_layout.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/store/message_store.h"
#include "platform/store/status.h"

namespace store {

struct Profile {
  std::string name;
  std::string storeDir;
  std::string addressBookPath;
  // Further stores of the profile (archives), after the default one.
  std::vector<std::string> otherStoreDirs;
  // "fs" or "maildir++" to read every store so; empty to decide per store.
  std::string layout = {};
};

Profile CurrentProfile();
// Replaces the profile; an empty field takes its default.
void SetProfile(Profile profile);

// Opens the profile's store (creating it when missing).
Status OpenProfileStore(std::shared_ptr<MessageStore>* store);

}  // namespace store
