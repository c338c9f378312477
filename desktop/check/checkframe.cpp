/*
 * Runs the check host's window: a menu bar built from a table, a result log in the upper pane and
 * a switchable view in the lower one. Create loads the plug-ins and fills both panes before it
 * activates the first check. A command id in the check range becomes a plug-in index, whose view
 * class replaces the lower view. The lower pane then carries the shell as a window property, and
 * the shell's QueryInterface leads to the upper pane's log.
 */
#include "checkframe.h"

// The host's texts.
static const char kCheckMenuText[] = "&Check";  // string 101

// The frame's IQvCheckShell: hands out the upper pane's log.
class CMainFrame::ShellObject : public IQvCheckShell {
 public:
  explicit ShellObject(CMainFrame *frame) : frame_(frame) {}
  virtual ~ShellObject() = default;

  long QueryInterface(const QvCheckIid &iid, void **object) override {
    if (iid == kIID_IQvCheckLog) {
      // With no view in the upper pane this is null, and the request falls through to
      // QV_CHECK_E_NOINTERFACE.
      if (IQvCheckLog *log = frame_->UpperLog()) {
        log->AddRef();
        *object = log;
        return QV_CHECK_S_OK;
      }
    } else if (iid == kIID_IQvCheckUnknown || iid == kIID_IQvCheckShell) {
      AddRef();
      *object = static_cast<IQvCheckShell *>(this);
      return QV_CHECK_S_OK;
    }
    *object = nullptr;
    return QV_CHECK_E_NOINTERFACE;
  }
  unsigned long AddRef() override { return ++references_; }
  // Stays at zero on a surplus Release instead of wrapping, and deletes nothing: the frame's
  // unique_ptr owns the object.
  unsigned long Release() override { return references_ ? --references_ : 0; }

 private:
  CMainFrame *frame_;
  unsigned long references_ = 1;
};

void *CheckPane::GetProp(const char *name) const {
  auto found = properties_.find(name ? name : "");
  return found == properties_.end() ? nullptr : found->second;
}

bool CheckPane::CreateView(const QvCheckViewClass *viewClass) {
  // The old view goes before the new one is tried, so a caller that may want it back must keep its
  // class. The new view's Create finds no properties on the pane.
  DeleteView();
  if (!viewClass || !viewClass->createObject) return false;
  std::unique_ptr<IQvCheckView> view(viewClass->createObject());
  if (!view || !view->Create(this)) return false;
  view_ = std::move(view);
  return true;
}

void CheckPane::SetView(std::unique_ptr<IQvCheckView> view) {
  DeleteView();
  view_ = std::move(view);
}

void CheckPane::DeleteView() {
  // The window goes with its view, and its properties with it.
  view_.reset();
  properties_.clear();
}

// Main menu 128, popup by popup; a zero id is a separator.
static const struct MenuEntry {
  const char *popup;
  const char *text;
  int id;
} kMainMenu[] = {
    {"&File", "&New", ID_FILE_NEW},
    {"&File", "&Save", ID_FILE_SAVE},
    {"&File", "Save &As...", ID_FILE_SAVE_AS},
    {"&File", "", 0},
    {"&File", "E&xit", ID_APP_EXIT},
    {"&Edit", "&Copy", ID_EDIT_COPY},
    {"&View", "&Check Toolbar", ID_VIEW_CHECK_TOOLBAR},
    {"&View", "&Toolbar", ID_VIEW_TOOLBAR},
    {"&View", "&Status Bar", ID_VIEW_STATUS_BAR},
    {"&View", "S&plit", ID_WINDOW_SPLIT},
    {"&Help", "&About Helvantrix Check...", ID_APP_ABOUT},
};

CMainFrame::CMainFrame() : shell_(std::make_unique<ShellObject>(this)) {
  MapMenu *popup = nullptr;
  for (const MenuEntry &entry : kMainMenu) {
    // Rows of one popup must be adjacent in the table, because only the last popup is compared.
    // The null test keeps back() off an empty bar.
    if (!popup || menuBar_.items.back().text != entry.popup)
      popup = menuBar_.InsertPopup(menuBar_.Count(), entry.popup, nullptr);
    if (entry.id)
      popup->InsertText(popup->Count(), entry.text, entry.id);
    else
      popup->InsertSeparator(popup->Count());
  }
}

// The views go before the libraries they may come from.
CMainFrame::~CMainFrame() {
  // Lower first: while its view is being destroyed, the window property, the shell and the upper
  // log still exist.
  lower_.DeleteView();
  upper_.DeleteView();
}

void CMainFrame::Create(const std::string &plugInFolder) {
  plugIns_.LoadPlugIns(plugInFolder, "*.QVS");
  for (CheckPane *pane : {&upper_, &lower_}) {
    auto view = std::make_unique<QvResultView>(&document_);
    view->Create(pane);
    pane->SetView(std::move(view));
  }
  // The document saves the upper pane's log: the lower pane's view is
  // replaced by the first plug-in.
  static_cast<QvResultView *>(upper_.View())->OnInitialUpdate();
  OnCheck(kCheckFirstCommand);

  auto bar = std::make_unique<CheckToolBar>();
  if (plugIns_.CreateCheckToolBar(ID_VIEW_CHECK_TOOLBAR, bar.get())) checkBar_ = std::move(bar);
  MapMenu checkMenu;
  if (plugIns_.CreateCheckMenu(&checkMenu)) {
    MapMenu *popup = menuBar_.InsertPopup(menuBar_.Count() - 1, kCheckMenuText, nullptr);
    *popup = std::move(checkMenu);
  }
}

IQvCheckShell *CMainFrame::Shell() { return shell_.get(); }

IQvCheckLog *CMainFrame::UpperLog() {
  // The unchecked cast holds only while nothing but a QvResultView is put in the upper pane, as
  // Create does.
  return static_cast<QvResultView *>(upper_.View());
}

bool CMainFrame::OnCheck(int id) {
  bool activated = false;
  if (const CCheckPlugIn *plugIn = plugIns_.Find(id - kCheckFirstCommand)) {
    const IQvCheckView *current = lower_.View();
    // Read now because CreateView deletes the current view. On failure this class makes a fresh
    // view, not the old object, and statusText_ and activeCheck_ keep their values.
    const QvCheckViewClass *previous = current ? current->GetRuntimeClass() : nullptr;
    if (lower_.CreateView(plugIn->ViewClass())) {
      activated = true;
      statusText_ = plugIn->Name();
      activeCheck_ = id;
    } else if (previous) {
      lower_.CreateView(previous);
    }
  }
  // Set after creation because CreateView empties the properties; a lower view can look the shell
  // up only once its Create has returned.
  if (lower_.View())
    lower_.SetProp(kQvCheckShellProperty, static_cast<IQvCheckShell *>(shell_.get()));
  return activated;
}

bool CMainFrame::OnCommand(int id) {
  if (id >= kCheckFirstCommand && id <= kCheckLastHandled) {
    OnCheck(id);
    return true;
  }
  switch (id) {
    case ID_VIEW_CHECK_TOOLBAR:
      if (checkBar_) checkBar_->visible = !checkBar_->visible;
      return true;
    case ID_EDIT_COPY:
      if (auto *log = static_cast<QvResultView *>(upper_.View())) clipboard_ = log->OnEditCopy();
      return true;
    default:
      return false;
  }
}

CheckCommandState CMainFrame::CommandState(int id) {
  // activeCheck_ starts at 0, outside the check range, so no check is marked before a first
  // activation succeeds.
  if (id >= kCheckFirstCommand && id <= kCheckLastHandled) return {true, id == activeCheck_};
  switch (id) {
    case ID_VIEW_CHECK_TOOLBAR:
      return {checkBar_ != nullptr, checkBar_ && checkBar_->visible};
    case ID_EDIT_COPY: {
      void *object = nullptr;
      if (shell_->QueryInterface(kIID_IQvCheckLog, &object) != QV_CHECK_S_OK) return {};
      auto *log = static_cast<IQvCheckLog *>(object);
      const bool selected = log->HasSelection() != 0;
      log->Release();
      return {selected, false};
    }
    case ID_FILE_NEW:
    case ID_FILE_SAVE:
    case ID_FILE_SAVE_AS:
    case ID_APP_EXIT:
    case ID_VIEW_TOOLBAR:
    case ID_VIEW_STATUS_BAR:
    case ID_WINDOW_SPLIT:
    case ID_APP_ABOUT:
      return {true, false};  // the framework's own commands
    default:
      return {};
  }
}

int checkUpperPaneHeight(int maxHeight, int screenHeight) {
  // With maxHeight 0 a screen height of 1080 gives 800; a maxHeight of 200 gives 100.
  const int height = maxHeight != 0 ? maxHeight : screenHeight;
  return height < 280 ? height / 2 : height - 280;
}
