// The way from the dialogs to the performance graph: show the graph window in
// its normal state and start loading it on the graph thread, as the
// Performance command does.
#pragma once

#include <functional>

namespace dialogs {

using OpenGraphHandler = std::function<void()>;

// Replaces what OpenGraph does (tests); null goes back to the graph window.
void SetOpenGraphHandler(OpenGraphHandler handler);
void OpenGraph();

}  // namespace dialogs
