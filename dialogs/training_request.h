// The way from the first-settings window to a training run. The add-in object
// offers TrainingRequest; until it installs its handler here, a request is
// refused (result 0) with one error-log line.
#pragma once

#include <functional>

namespace dialogs {

// Returns 1 when a training run was started, else 0.
using TrainingRequestHandler = std::function<int()>;

// Installs the handler (null removes it). User-interface thread only.
void SetTrainingRequestHandler(TrainingRequestHandler handler);
// Asks for a training run; returns only after the pre-training window closed.
int RequestTraining();

}  // namespace dialogs
