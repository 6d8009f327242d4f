#include "training/training_objects.h"

std::unique_ptr<TSBaseFunc> g_TrainSBaseFunc;
std::unique_ptr<InetHeaderList> g_InetHeaderList;
std::unique_ptr<MailList> g_SpamList;
std::unique_ptr<MailList> g_NonSpamList;
std::unique_ptr<TOLExtFunc> g_TrainOLExtFunc;
std::u16string g_StoreRootEntryID;
com::ComPtr<MAPIFolder> g_TrainSpamFolder;

void ClearInetHeaderList(InetHeaderList* list) {
  if (list != nullptr) list->clear();
}

void ClearMailList(MailList* list) {
  if (list != nullptr) list->clear();
}
