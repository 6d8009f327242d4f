#include "training/training_thread.h"

void MarkTrainingThreadStarting(const _TrainingThreadParamStruct& params) {
  if (params.m_TrainingFinished != nullptr) params.m_TrainingFinished->store(0, std::memory_order_release);
  if (params.m_TrainingRunning != nullptr) params.m_TrainingRunning->store(1, std::memory_order_release);
}

void MarkTrainingThreadEnded(const _TrainingThreadParamStruct& params) {
  if (params.m_TrainingRunning != nullptr) params.m_TrainingRunning->store(0, std::memory_order_release);
  if (params.m_TrainingFinished != nullptr) params.m_TrainingFinished->store(1, std::memory_order_release);
}

bool TrainingThreadEnded(const _TrainingThreadParamStruct& params) {
  return params.m_TrainingFinished != nullptr &&
         params.m_TrainingFinished->load(std::memory_order_acquire) != 0;
}

HANDLE LaunchTrainingThread(_TrainingThreadParamStruct* params, LPTHREAD_START_ROUTINE routine,
                            LPDWORD threadId) {
  MarkTrainingThreadStarting(*params);
  HANDLE thread = CreateThread(nullptr, 0, routine, params, 0, threadId);
  if (thread == nullptr) MarkTrainingThreadEnded(*params);
  return thread;
}
