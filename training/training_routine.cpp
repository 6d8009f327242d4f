#include "training/training_routine.h"

#include <cstdio>
#include <exception>

#include "mail/connection_state.h"
#include "mail/error_log.h"
#include "mail/ole_time.h"
#include "platform/win/debug.h"
#include "services/common.h"
#include "services/ini_file.h"
#include "services/log_paths.h"
#include "services/reg_func.h"
#include "training/folder_walks.h"
#include "training/sample_spam_learning.h"
#include "training/training_objects.h"
#include "training/training_run.h"

namespace {

const _MailStruct* Entry(const std::unique_ptr<MailList>& list, int index) {
  if (!list || index < 0 || static_cast<std::size_t>(index) >= list->size()) return nullptr;
  return &(*list)[static_cast<std::size_t>(index)];
}

bool LearnEntry(const std::unique_ptr<MailList>& list, int index, bool isSpam, const char* failure) {
  try {
    const _MailStruct* mail = Entry(list, index);
    if (mail == nullptr || !g_TrainSBaseFunc) return false;
    int length = 0;
    if (g_TrainSBaseFunc->LearnMail(mail->entryId, mail->storeId, length, isSpam)) return true;
    if (isSpam) ReportSpamFolderIfUnreadable(mail->folderPath);
    return false;
  } catch (...) {
    mail::LogError(failure);
    return false;
  }
}

void ClassifyEntry(const std::unique_ptr<MailList>& list, int index, bool isSpam,
                   bool deleteAttachments) {
  const char* name = isSpam ? "ClassifySpamMail" : "ClassifyNonSpamMail";
  OutputDebugStringA(isSpam ? "ClassifySpamMail\n" : "ClassifyNonSpamMail\n");
  const _MailStruct* mail = Entry(list, index);
  if (mail == nullptr || !g_TrainSBaseFunc) return;
  bool misclassified = false;
  if (!g_TrainSBaseFunc->WriteTrainingRecord(isSpam ? "TS" : "TN", *mail, &misclassified)) {
    misclassified = false;  // a failed classification counts as not misclassified
    mail::LogError(std::string(name) + " failed - " + mail->folderPath + "\t" +
                   g_TrainSBaseFunc->GetSenderName(mail->entryId, mail->storeId) + "\t" +
                   g_TrainSBaseFunc->GetSubject(mail->entryId, mail->storeId) + "\t" +
                   DateTimeToStr(mail->receivedTime));
  }
  if (isSpam && deleteAttachments && !misclassified) {
    g_TrainSBaseFunc->DeleteAttachments(mail->entryId, mail->storeId);
  }
}

// The run over its own objects.
class MailTrainingHost : public TrainingRunHost {
 public:
  win::WideString MiscText(std::string_view key) override {
    char programPath[MAX_PATH] = {};
    if (g_RegFunc != nullptr) g_RegFunc->GetProgramPath(programPath, sizeof programPath);
    return TIniFileW(LanguageFilePath(programPath, "Main.cfg"))
        .ReadString("Misc", std::string(key).c_str(), "");
  }
  bool LoadNonSpamMails() override { return ::LoadNonSpamMails(); }
  bool LoadSpamMails() override { return ::LoadSpamMails(); }
  int SpamMailsTaken() override { return g_SpamList ? static_cast<int>(g_SpamList->size()) : 0; }
  int NonSpamMailsTaken() override {
    return g_NonSpamList ? static_cast<int>(g_NonSpamList->size()) : 0;
  }
  int OpenSampleSpam() override { return ::OpenSampleSpam(&samples_); }
  void RewindSampleSpam() override {
    if (samples_.IsOpen() && samples_.Rewind()) ::OpenSampleSpam(&samples_);
  }
  void CloseSampleSpam() override { samples_.Close(); }
  bool CreateDatabase() override { return g_TrainSBaseFunc->CreateDatabase(); }
  bool NextPass() override { return g_TrainSBaseFunc->NextPass(); }
  bool FinishTraining() override { return g_TrainSBaseFunc->FinishTrainingUnverified(); }
  bool OpenDatabase() override { return g_TrainSBaseFunc->OpenDatabase(true); }
  void LearnSpamMail(int index) override { ::LearnSpamMail(index); }
  void LearnNonSpamMail(int index) override { ::LearnNonSpamMail(index); }
  void LearnSampleSpamMail() override { ::LearnSampleSpamMail(&samples_); }
  void ClassifySpamMail(int index, bool deleteAttachments) override {
    ::ClassifySpamMail(index, deleteAttachments);
  }
  void ClassifyNonSpamMail(int index) override { ::ClassifyNonSpamMail(index); }
  void DeleteLogFile() override {
    // The verification records would follow the old base's: say so.
    if (!::DeleteLogFile() && GetLastError() != ERROR_FILE_NOT_FOUND) {
      mail::LogError("Can't restart record log - " + g_LogPath.Get() + " ...!!!");
    }
  }
  void ClearMailLists() override {
    ClearMailList(g_SpamList.get());
    ClearMailList(g_NonSpamList.get());
  }
  void BaseVerified() override { g_TrainSBaseFunc->BaseVerified(); }

 private:
  SampleSpamFile samples_;
};

void FreeRunObjects() {
  ClearInetHeaderList(g_InetHeaderList.get());
  g_InetHeaderList.reset();
  ClearMailList(g_SpamList.get());
  ClearMailList(g_NonSpamList.get());
  g_SpamList.reset();
  g_NonSpamList.reset();
  g_TrainOLExtFunc.reset();
  g_TrainSBaseFunc.reset();  // logs its session off and closes the open base
  g_StoreRootEntryID.clear();
  g_TrainSpamFolder.Reset();
}

bool MakeRunObjects() {
  try {
    g_InetHeaderList = std::make_unique<InetHeaderList>();
    g_SpamList = std::make_unique<MailList>();
    g_NonSpamList = std::make_unique<MailList>();
    g_TrainOLExtFunc = std::make_unique<TOLExtFunc>();
    g_TrainSBaseFunc = std::make_unique<TSBaseFunc>();
    BSTR id = nullptr;
    if (g_StoreRoot == nullptr || FAILED(g_StoreRoot->get_EntryID(&id))) return false;
    g_StoreRootEntryID.assign(id ? id : u"", id ? SysStringLen(id) : 0);
    SysFreeString(id);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

bool LearnSpamMail(int index) {
  return LearnEntry(g_SpamList, index, true, "Learn Spam Mail Failed...!!!");
}

bool LearnNonSpamMail(int index) {
  return LearnEntry(g_NonSpamList, index, false, "Learn Non Spam Mail Failed...!!!");
}

void ClassifySpamMail(int index, bool deleteAttachments) {
  ClassifyEntry(g_SpamList, index, true, deleteAttachments);
}

void ClassifyNonSpamMail(int index) { ClassifyEntry(g_NonSpamList, index, false, false); }

void StartTraining(BYTE deleteAttachments) {
  if (g_TrainingStatus == nullptr) return;
  MailTrainingHost host;
  RunTraining(host, *g_TrainingStatus, deleteAttachments != 0);
}

HANDLE LaunchTrainingRun(_TrainingThreadParamStruct* params, LPDWORD threadId,
                         LPTHREAD_START_ROUTINE routine) {
  params->m_SpamFolder = com::ComPtr<MAPIFolder>(g_SpamFolder);
  HANDLE thread = LaunchTrainingThread(params, routine, threadId);
  if (thread == nullptr) params->m_SpamFolder.Reset();
  return thread;
}

DWORD RtnTraining(LPVOID parameter) {
  auto* params = static_cast<_TrainingThreadParamStruct*>(parameter);
  g_TrainSpamFolder = std::move(params->m_SpamFolder);
  if (!MakeRunObjects()) {
    mail::LogError("RtnTraining - Memory Allocation Failure...");
    FreeRunObjects();
    MarkTrainingThreadEnded(*params);
    return 0;
  }
  if (g_TrainingStatus != nullptr) PublishTrainingState(*g_TrainingStatus, tsIdle);
  const BYTE deleteAttachments =
      params->m_DeleteAttachments != nullptr ? params->m_DeleteAttachments->load() : 0;
  StartTraining(deleteAttachments);
  MarkTrainingThreadEnded(*params);
  FreeRunObjects();
  return 0;
}
