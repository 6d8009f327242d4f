#include "dialogs/training_request.h"

#include <utility>

#include "dialogs/dialog_support.h"

namespace dialogs {
namespace {
TrainingRequestHandler& Handler() {
  static TrainingRequestHandler handler;
  return handler;
}
}  // namespace

void SetTrainingRequestHandler(TrainingRequestHandler handler) { Handler() = std::move(handler); }

int RequestTraining() {
  TrainingRequestHandler& handler = Handler();
  if (!handler) {
    LogError("Training request - no add-in to start training...");
    return 0;
  }
  return handler();
}

}  // namespace dialogs
