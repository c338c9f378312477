// A check plug-in for the tests. CHECK_PLUGIN_MODE: 0 a working plug-in,
// 1 a library without GetInfo, 2 a GetInfo that fails, 3 a view that
// cannot make its window. CheckTestLog lets a test act as the user of the
// view: it writes to the result log through the shell the view was handed.
#include "checkiface.h"

namespace {

class TestView;
TestView *currentView = nullptr;

class TestView : public IQvCheckView {
 public:
  static const QvCheckViewClass kClass;
  ~TestView() override {
    if (currentView == this) currentView = nullptr;
  }
  bool Create(IQvCheckWindow *window) override {
    window_ = window;
    currentView = this;
    return CHECK_PLUGIN_MODE != 3;
  }
  const QvCheckViewClass *GetRuntimeClass() const override { return &kClass; }
  IQvCheckWindow *window_ = nullptr;
};

IQvCheckView *createTestView() { return new TestView; }
const QvCheckViewClass TestView::kClass = {"TestView" CHECK_PLUGIN_NAME, createTestView};

}  // namespace

#if CHECK_PLUGIN_MODE != 1
extern "C" QV_API int GetInfo(void *, CheckPlugInInfo *info) {
  if (CHECK_PLUGIN_MODE == 2) return 0;
  info->name = CHECK_PLUGIN_NAME;
  info->viewClass = &TestView::kClass;
  return 1;
}
#endif

// 0 when the text reached the log; -1 no view of this plug-in is shown,
// -2 its window carries no shell, -3 the shell gives no log.
extern "C" QV_API int CheckTestLog(const char *text) {
  if (!currentView) return -1;
  auto *shell = static_cast<IQvCheckShell *>(currentView->window_->GetProp(kQvCheckShellProperty));
  if (!shell) return -2;
  void *object = nullptr;
  if (shell->QueryInterface(kIID_IQvCheckLog, &object) != QV_CHECK_S_OK) return -3;
  auto *log = static_cast<IQvCheckLog *>(object);
  log->AppendText(0, text);
  log->Release();
  return 0;
}
