#include "platform/outlook/test_support.h"

#include <filesystem>

namespace outlook {
namespace {

std::vector<std::string> Names(_Folders* folders) {
  std::vector<std::string> names;
  ComPtr<MAPIFolder> f;
  for (folders->GetFirst(f.Put()); f; folders->GetNext(f.Put())) {
    BSTR n = nullptr;
    f->get_Name(&n);
    names.push_back(Utf8(n));
  }
  return names;
}

TEST_F(ObjectModelTest, OneTopFolderPerStore) {
  ComPtr<_Folders> tops;
  ASSERT_EQ(ns_->get_Folders(tops.Put()), S_OK);
  EXPECT_EQ(Names(tops.Get()), (std::vector<std::string>{"Personal Folders", "Personal Folders"}));
  ComPtr<MAPIFolder> first;
  ASSERT_EQ(tops->GetFirst(first.Put()), S_OK);
  BSTR path = nullptr;
  ASSERT_EQ(first->get_FolderPath(&path), S_OK);
  EXPECT_EQ(Utf8(path), "\\\\Personal Folders");
  ComPtr<IDispatch> parent;
  ASSERT_EQ(first->get_Parent(parent.Put()), S_OK);
  EXPECT_FALSE(parent.As<MAPIFolder>());  // the namespace: the walk up ends
  ComPtr<_Folders> subs;
  ASSERT_EQ(first->get_Folders(subs.Put()), S_OK);
  EXPECT_EQ(Names(subs.Get()),
            (std::vector<std::string>{"Calendar", "Contacts", "Deleted Items", "Drafts", "Inbox",
                                      "Journal", "Notes", "Outbox", "Sent Items", "Tasks"}));
}

// A Maildir++ store as Dovecot leaves it: the object model shows the add-in's
// names, finds Trash as Deleted Items, and writes nothing for a folder that
// is not there.
TEST_F(ObjectModelTest, AMaildirPlusPlusStoreShowsTheStandardNames) {
  namespace fs = std::filesystem;
  const fs::path root = dir_.path() + "/Maildir";
  auto maildir = [](const fs::path& dir, int mails) {
    for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(dir / sub);
    for (int i = 0; i < mails; ++i)
      std::ofstream(dir / "cur" / ("17000000" + std::to_string(10 + i) + ".M1P1.vm:2,S"))
          << "From: a@example.org\r\nSubject: s\r\n\r\nx\r\n";
  };
  maildir(root, 3);
  maildir(root / ".Trash", 2);
  maildir(root / ".Spam", 1);
  maildir(root / ".Work.Sub", 1);
  store::SetProfile({"Test", root.string(), dir_.path() + "/contacts.vcf", {}});
  ComPtr<_Application> app;
  ASSERT_EQ(CreateApplication(app.Put()), S_OK);
  ComPtr<_NameSpace> ns;
  BSTR mapi = com::BstrFromUtf8("MAPI");
  ASSERT_EQ(app->GetNamespace(mapi, ns.Put()), S_OK);
  SysFreeString(mapi);
  ComPtr<MAPIFolder> inbox;
  ASSERT_EQ(ns->GetDefaultFolder(olFolderInbox, inbox.Put()), S_OK);
  ComPtr<IDispatch> parent;
  ASSERT_EQ(inbox->get_Parent(parent.Put()), S_OK);
  ComPtr<_Folders> subs;
  ASSERT_EQ(parent.As<MAPIFolder>()->get_Folders(subs.Put()), S_OK);
  EXPECT_EQ(Names(subs.Get()), (std::vector<std::string>{"Deleted Items", "Inbox", "Spam", "Work"}));
  const struct {
    OlDefaultFolders which;
    const char* name;
    long count;
  } cases[] = {{olFolderInbox, "Inbox", 3}, {olFolderDeletedItems, "Deleted Items", 2},
               {olFolderSentMail, "Sent Items", 0}, {olFolderDrafts, "Drafts", 0}};
  for (const auto& c : cases) {
    ComPtr<MAPIFolder> f;
    ASSERT_EQ(ns->GetDefaultFolder(c.which, f.Put()), S_OK) << c.name;
    BSTR b = nullptr;
    f->get_Name(&b);
    EXPECT_EQ(Utf8(b), c.name);
    f->get_FolderPath(&b);
    EXPECT_EQ(Utf8(b), std::string("\\\\Personal Folders\\") + c.name);
    ComPtr<_Items> items;
    ASSERT_EQ(f->get_Items(items.Put()), S_OK);
    LONG count = -1;
    ASSERT_EQ(items->get_Count(&count), S_OK);
    EXPECT_EQ(count, c.count) << c.name;
  }
  for (const char* name : {".Sent", ".Drafts", ".Sent Items", ".quorvane-store", "Inbox"})
    EXPECT_FALSE(fs::exists(root / name)) << name;
}

TEST_F(ObjectModelTest, DefaultFoldersAndTheirIdentities) {
  const struct {
    OlDefaultFolders which;
    const char* name;
    OlItemType type;
  } cases[] = {{olFolderDeletedItems, "Deleted Items", olMailItem}, {olFolderOutbox, "Outbox", olMailItem},
               {olFolderSentMail, "Sent Items", olMailItem},       {olFolderInbox, "Inbox", olMailItem},
               {olFolderCalendar, "Calendar", olAppointmentItem},  {olFolderContacts, "Contacts", olContactItem},
               {olFolderJournal, "Journal", olJournalItem},        {olFolderNotes, "Notes", olNoteItem},
               {olFolderTasks, "Tasks", olTaskItem},               {olFolderDrafts, "Drafts", olMailItem}};
  std::vector<std::string> ids;
  for (const auto& c : cases) {
    ComPtr<MAPIFolder> f = Default(c.which);
    ASSERT_TRUE(f) << c.name;
    BSTR b = nullptr;
    f->get_Name(&b);
    EXPECT_EQ(Utf8(b), c.name);
    f->get_FolderPath(&b);
    EXPECT_EQ(Utf8(b), std::string("\\\\Personal Folders\\") + c.name);
    OlItemType t;
    ASSERT_EQ(f->get_DefaultItemType(&t), S_OK);
    EXPECT_EQ(t, c.type);
    f->get_EntryID(&b);
    ids.push_back(Utf8(b));
    EXPECT_EQ(ids.back().find_first_not_of("0123456789ABCDEF"), std::string::npos);
    f->get_StoreID(&b);
    EXPECT_EQ(Utf8(b), [&] {
      std::string hex;
      for (unsigned char ch : store_->storeId()) {
        static const char kHex[] = "0123456789ABCDEF";
        hex.push_back(kHex[ch >> 4]);
        hex.push_back(kHex[ch & 0xF]);
      }
      return hex;
    }());
  }
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
  ComPtr<MAPIFolder> none;
  EXPECT_EQ(ns_->GetDefaultFolder(static_cast<OlDefaultFolders>(7), none.Put()), E_INVALIDARG);
  // The Inbox's parent is the store's top folder.
  ComPtr<IDispatch> parent;
  ASSERT_EQ(Default(olFolderInbox)->get_Parent(parent.Put()), S_OK);
  ComPtr<MAPIFolder> root = parent.As<MAPIFolder>();
  ASSERT_TRUE(root);
  BSTR n = nullptr;
  root->get_Name(&n);
  EXPECT_EQ(Utf8(n), "Personal Folders");
}

TEST_F(ObjectModelTest, AddMakesAFolderOfTheParentsType) {
  ComPtr<IDispatch> parent;
  ASSERT_EQ(Default(olFolderInbox)->get_Parent(parent.Put()), S_OK);
  ComPtr<_Folders> subs;
  ASSERT_EQ(parent.As<MAPIFolder>()->get_Folders(subs.Put()), S_OK);
  BSTR name = com::BstrFromUtf8("Spam");
  ComPtr<MAPIFolder> spam;
  ASSERT_EQ(subs->Add(name, com::VariantMissing(), spam.Put()), S_OK);
  EXPECT_NE(subs->Add(name, com::VariantMissing(), ComPtr<MAPIFolder>().Put()), S_OK);  // exists
  SysFreeString(name);
  BSTR path = nullptr;
  spam->get_FolderPath(&path);
  EXPECT_EQ(Utf8(path), "\\\\Personal Folders\\Spam");
  ComPtr<_Folders> cal;
  ASSERT_EQ(Default(olFolderCalendar)->get_Folders(cal.Put()), S_OK);
  name = com::BstrFromUtf8("Holidays");
  ComPtr<MAPIFolder> holidays;
  ASSERT_EQ(cal->Add(name, com::VariantMissing(), holidays.Put()), S_OK);
  SysFreeString(name);
  OlItemType t;
  holidays->get_DefaultItemType(&t);
  EXPECT_EQ(t, olAppointmentItem);
}

TEST_F(ObjectModelTest, ItemCountsOfAFolderTree) {
  for (int i = 0; i < 3; ++i) Put(Fixture("plain.eml"));
  Put(Fixture("calendar.eml"));  // every kind counts
  Put(Fixture("delivery_report.eml"));
  ComPtr<_Items> items;
  ASSERT_EQ(Default(olFolderInbox)->get_Items(items.Put()), S_OK);
  LONG count = 0;
  ASSERT_EQ(items->get_Count(&count), S_OK);
  EXPECT_EQ(count, 5);
  ComPtr<_Items> none;
  ASSERT_EQ(Default(olFolderDrafts)->get_Items(none.Put()), S_OK);
  ASSERT_EQ(none->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
}

TEST_F(ObjectModelTest, InjectedFaultsFailTheCalls) {
  ComPtr<MAPIFolder> inbox = Default(olFolderInbox);
  for (const char* call : {"EntryID", "StoreID", "Name", "FolderPath", "Parent", "Folders", "Items",
                           "DefaultItemType", "GetDefaultFolder"}) {
    std::string failing = call;
    store::SetFaultHook([failing](std::string_view op) { return op == failing ? E_ABORT : 0; });
    BSTR b = nullptr;
    ComPtr<IDispatch> d;
    ComPtr<_Folders> fs;
    ComPtr<_Items> is;
    ComPtr<MAPIFolder> f;
    OlItemType t;
    HRESULT hr = failing == "EntryID"           ? inbox->get_EntryID(&b)
                 : failing == "StoreID"         ? inbox->get_StoreID(&b)
                 : failing == "Name"            ? inbox->get_Name(&b)
                 : failing == "FolderPath"      ? inbox->get_FolderPath(&b)
                 : failing == "Parent"          ? inbox->get_Parent(d.Put())
                 : failing == "Folders"         ? inbox->get_Folders(fs.Put())
                 : failing == "Items"           ? inbox->get_Items(is.Put())
                 : failing == "DefaultItemType" ? inbox->get_DefaultItemType(&t)
                                                : ns_->GetDefaultFolder(olFolderInbox, f.Put());
    EXPECT_EQ(hr, E_ABORT) << call;
    EXPECT_EQ(b, nullptr);
  }
}

}  // namespace
}  // namespace outlook
