// The result log: the view in a pane that holds the log's text (the edit
// control of the form), offers it to plug-ins as IQvCheckLog, and the
// document that saves it.
#pragma once

#include <string>
#include <vector>

#include "checkiface.h"
#include "qvapi.h"

// A rectangle in pixels.
struct CheckRect {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const CheckRect &) const = default;
};

class QvResultView;

class QV_API QvResultDoc {
 public:
  // The log the document saves; null while no view has recorded one.
  void SetLog(QvResultView *log) { log_ = log; }
  QvResultView *Log() const { return log_; }
  bool IsModified() const { return modified_; }
  void SetModified(bool modified) { modified_ = modified; }

  // The log's lines, each followed by one line feed, empty lines kept; no
  // bytes without a log.
  std::string Serialize() const;
  // Writes Serialize() to the file (replaced only when every write
  // succeeded) and clears the modified mark; 1, or 0 after
  // messageSetLastError.
  int SaveAs(const std::string &fileName);

 private:
  QvResultView *log_ = nullptr;
  bool modified_ = false;
};

class QV_API QvResultView : public IQvCheckView, public IQvCheckLog {
 public:
  static const QvCheckViewClass kClass;

  // A view of the document; null for none (the log then marks nothing).
  explicit QvResultView(QvResultDoc *document = nullptr) : document_(document) {}

  bool Create(IQvCheckWindow *window) override;
  const QvCheckViewClass *GetRuntimeClass() const override { return &kClass; }

  long QueryInterface(const QvCheckIid &iid, void **object) override;
  unsigned long AddRef() override { return ++references_; }
  unsigned long Release() override { return references_ ? --references_ : 0; }
  long AppendText(long reserved, const char *text) override;
  void Clear() override;
  int HasSelection() override;

  // Records this view's log in the document (the form's first update).
  void OnInitialUpdate();
  // Places the log inside a view of cx x cy.
  void OnSize(int cx, int cy);
  // The text the selection covers, as Copy puts it on the clipboard.
  std::string OnEditCopy() const;
  // Selects text from start to end (byte offsets, clamped to the text).
  void SetSelection(size_t start, size_t end);

  bool HasControl() const { return created_; }
  const std::string &Text() const { return text_; }
  // The log's lines as the edit control counts them: "a\n" is two lines,
  // the second empty.
  std::vector<std::string> Lines() const;
  const CheckRect &EditRect() const { return editRect_; }

 private:
  QvResultDoc *document_;
  bool created_ = false;
  std::string text_;
  size_t selectionStart_ = 0, selectionEnd_ = 0;
  CheckRect editRect_;
  unsigned long references_ = 1;
};

// Where the log goes inside a view of cx x cy: at 20,5, cx - 25 wide and
// cy - 10 high.
QV_API CheckRect checkLogRect(int cx, int cy);
