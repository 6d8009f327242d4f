#include "host/corpus.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace host {
namespace {

bool ReadFile(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  *bytes = text.str();
  return true;
}

// Filed mail keeps the time it was received, as far as the mail tells it.
store::DeliverOptions FiledOptions(std::string_view bytes) {
  store::DeliverOptions options;
  options.seen = true;
  store::MailContent content;
  if (store::ParseMail(bytes, &content).ok()) {
    if (content.deliveredMicros) {
      options.receivedMicros = content.deliveredMicros;
    } else if (content.dateMicros) {
      options.receivedMicros = content.dateMicros;
    }
  }
  return options;
}

bool Held(std::size_t index, const StorePlan& plan) {
  return plan.holdEvery > 0 && (index + 1) % plan.holdEvery == 0;
}

}  // namespace

bool ReadMailList(const std::string& listFile, std::vector<std::string>* paths,
                  std::string* error) {
  std::ifstream in(listFile);
  if (!in) {
    if (error) *error = "cannot read the list " + listFile;
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) paths->push_back(line);
  }
  return true;
}

store::EntryId FindFolder(store::MessageStore& store, const std::string& path, bool create) {
  store::EntryId id = store.topFolderId();
  std::string rest = path;
  while (!rest.empty()) {
    std::string::size_type slash = rest.find('\\');
    std::string name = rest.substr(0, slash);
    rest = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
    std::vector<store::FolderInfo> folders;
    if (!store.ListFolders(id, &folders).ok()) return {};
    auto it = std::find_if(folders.begin(), folders.end(),
                           [&](const store::FolderInfo& f) { return f.name == name; });
    if (it != folders.end()) {
      id = it->id;
      continue;
    }
    store::FolderInfo made;
    if (!create || !store.CreateFolder(id, name, &made).ok()) return {};
    id = made.id;
  }
  return id;
}

bool PopulateStore(store::MessageStore& store, const std::vector<std::string>& hamFiles,
                   const std::vector<std::string>& spamFiles, const StorePlan& plan,
                   StoreCounts* counts, std::vector<LabeledMail>* newMail, std::string* error) {
  const store::EntryId inbox = store.StandardFolderId(store::StandardFolder::kInbox);
  const store::EntryId user = FindFolder(store, plan.userFolder, true);
  const store::EntryId spam = FindFolder(store, plan.spamFolder, true);
  if (user.empty() || spam.empty()) {
    if (error) *error = "cannot make the folders " + plan.userFolder + " and " + plan.spamFolder;
    return false;
  }
  StoreCounts made;
  std::vector<LabeledMail> heldHam, heldSpam;
  std::size_t filedHam = 0;
  for (int side = 0; side < 2; ++side) {
    const std::vector<std::string>& files = side == 0 ? hamFiles : spamFiles;
    for (std::size_t i = 0; i < files.size(); ++i) {
      LabeledMail mail;
      mail.spam = side == 1;
      mail.source = files[i];
      if (!ReadFile(files[i], &mail.bytes)) {
        if (error) *error = "cannot read " + files[i];
        return false;
      }
      if (Held(i, plan)) {
        (mail.spam ? heldSpam : heldHam).push_back(std::move(mail));
        continue;
      }
      const store::EntryId* folder = &spam;
      if (!mail.spam) folder = (filedHam++ % 3 == 2) ? &user : &inbox;
      store::Status s = store.Deliver(*folder, mail.bytes, FiledOptions(mail.bytes), nullptr);
      if (!s.ok()) {
        if (error) *error = "cannot file " + files[i] + ": " + s.message();
        return false;
      }
      if (folder == &spam) {
        ++made.spamFolder;
      } else if (folder == &user) {
        ++made.userFolder;
      } else {
        ++made.inbox;
      }
    }
  }
  for (std::size_t i = 0; i < std::max(heldHam.size(), heldSpam.size()); ++i) {
    if (i < heldHam.size()) newMail->push_back(std::move(heldHam[i]));
    if (i < heldSpam.size()) newMail->push_back(std::move(heldSpam[i]));
  }
  if (counts) *counts = made;
  return true;
}

bool HoldBackFromStore(store::MessageStore& store, const StorePlan& plan,
                       std::vector<LabeledMail>* newMail, std::string* error) {
  std::vector<LabeledMail> held[2];
  const std::pair<store::EntryId, bool> sides[] = {
      {store.StandardFolderId(store::StandardFolder::kInbox), false},
      {FindFolder(store, plan.spamFolder, false), true}};
  for (const auto& [folder, spam] : sides) {
    if (folder.empty()) continue;
    std::vector<store::ItemInfo> items;
    if (!store.ListItems(folder, &items).ok()) {
      if (error) *error = "cannot list the mails of " + std::string(spam ? plan.spamFolder : "Inbox");
      return false;
    }
    std::sort(items.begin(), items.end(),
              [](const store::ItemInfo& a, const store::ItemInfo& b) { return a.path < b.path; });
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (!Held(i, plan)) continue;
      LabeledMail mail;
      mail.spam = spam;
      mail.source = std::filesystem::path(items[i].path).lexically_relative(store.root()).string();
      if (mail.source.empty()) mail.source = items[i].path;
      if (!ReadFile(items[i].path, &mail.bytes) || !store.Delete(items[i].id).ok()) {
        if (error) *error = "cannot take " + items[i].path + " out of the store";
        return false;
      }
      held[spam ? 1 : 0].push_back(std::move(mail));
    }
  }
  for (std::size_t i = 0; i < std::max(held[0].size(), held[1].size()); ++i) {
    if (i < held[0].size()) newMail->push_back(std::move(held[0][i]));
    if (i < held[1].size()) newMail->push_back(std::move(held[1][i]));
  }
  return true;
}

bool RefileHeldBack(store::MessageStore& store, const StorePlan& plan,
                    const std::vector<LabeledMail>& mail, std::string* error) {
  const store::EntryId inbox = store.StandardFolderId(store::StandardFolder::kInbox);
  const store::EntryId spam = FindFolder(store, plan.spamFolder, true);
  for (const LabeledMail& m : mail) {
    const store::EntryId& folder = m.spam ? spam : inbox;
    if (folder.empty() || !store.Deliver(folder, m.bytes, FiledOptions(m.bytes), nullptr).ok()) {
      if (error) *error = "cannot put " + m.source + " back into the store";
      return false;
    }
  }
  return true;
}

bool HasMaildir(const std::string& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    if (!it->is_directory(ec)) continue;
    const std::string name = it->path().filename().string();
    if (name == "cur" || name == "new") return true;
  }
  return false;
}

namespace {

std::size_t CountTree(store::MessageStore& store, const store::EntryId& folder) {
  std::size_t n = 0;
  store.CountItems(folder, &n);
  std::vector<store::FolderInfo> subFolders;
  if (store.ListFolders(folder, &subFolders).ok()) {
    for (const store::FolderInfo& f : subFolders) n += CountTree(store, f.id);
  }
  return n;
}

}  // namespace

std::size_t CountNonSpamMail(store::MessageStore& store, const std::string& spamFolder) {
  const store::EntryId spam = FindFolder(store, spamFolder, false);
  const store::EntryId inbox = store.StandardFolderId(store::StandardFolder::kInbox);
  std::vector<store::FolderInfo> top;
  if (!store.ListFolders(store.topFolderId(), &top).ok()) return 0;
  std::size_t n = 0;
  for (const store::FolderInfo& f : top) {
    bool standard = false;
    for (store::StandardFolder s : store::kStandardFolders) {
      standard = standard || (f.id == store.StandardFolderId(s) && f.id != inbox);
    }
    if (!standard && f.id != spam) n += CountTree(store, f.id);
  }
  return n;
}

std::string Fingerprint(std::string_view bytes) {
  // FNV-1a over the bytes, with the length: enough to tell a few thousand mails apart.
  std::uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return std::to_string(hash) + ":" + std::to_string(bytes.size());
}

std::vector<std::string> FolderFingerprints(store::MessageStore& store,
                                            const store::EntryId& folder) {
  std::vector<std::string> prints;
  std::vector<store::ItemInfo> items;
  if (folder.empty() || !store.ListItems(folder, &items).ok()) return prints;
  for (const store::ItemInfo& item : items) {
    std::string bytes;
    if (ReadFile(item.path, &bytes)) prints.push_back(Fingerprint(bytes));
  }
  return prints;
}

}  // namespace host
