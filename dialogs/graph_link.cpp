#include "dialogs/graph_link.h"

#include <utility>

#include "dialogs/dialog_support.h"
#if QV_DIALOGS_HAVE_GRAPH_WINDOW
#include "graph/graph_window.h"
#endif

namespace dialogs {
namespace {
OpenGraphHandler& Handler() {
  static OpenGraphHandler handler;
  return handler;
}
}  // namespace

void SetOpenGraphHandler(OpenGraphHandler handler) { Handler() = std::move(handler); }

void OpenGraph() {
  if (Handler()) {
    Handler()();
    return;
  }
#if QV_DIALOGS_HAVE_GRAPH_WINDOW
  if (g_frmGraph) {
    g_frmGraph->WindowState = vcl::wsNormal;
    g_frmGraph->Show();
    g_frmGraph->GenerateGraphNodeList(false);
    return;
  }
#endif
  LogError("Open graph - no graph window...");
}

}  // namespace dialogs
