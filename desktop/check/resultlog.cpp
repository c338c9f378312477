/*
 * Keeps the result log's text in memory, passes it to plug-ins through IQvCheckLog and turns it
 * into the bytes of the saved file. Create must come first: until then appended text and Clear are
 * ignored. OnInitialUpdate then records the view in its document, which keeps a plain pointer and
 * asks that view for its lines when saving. Changes flow back the other way as the document's
 * modified mark, which a successful SaveAs takes off again.
 */
#include "resultlog.h"

#include <algorithm>
#include <cstdio>

#include "fileio.h"
#include "qvmessage.h"

// A view made through the class record has no document, so its text marks nothing as modified.
static IQvCheckView *createResultView() { return new QvResultView; }

const QvCheckViewClass QvResultView::kClass = {"QvResultView", createResultView};

bool QvResultView::Create(IQvCheckWindow *) {
  created_ = true;
  return true;
}

long QvResultView::QueryInterface(const QvCheckIid &iid, void **object) {
  if (iid == kIID_IQvCheckUnknown || iid == kIID_IQvCheckLog) {
    *object = static_cast<IQvCheckLog *>(this);
    // The reference is counted for the caller, who must Release it.
    AddRef();
    return QV_CHECK_S_OK;
  }
  *object = nullptr;
  return QV_CHECK_E_NOINTERFACE;
}

long QvResultView::AppendText(long, const char *text) {
  if (!created_ || !text) return 0;
  // The caret goes to the end and the text replaces the empty selection there.
  text_ += text;
  selectionStart_ = selectionEnd_ = text_.size();
  // Even an empty string sets the mark; only a null text or a missing control is passed over.
  if (document_) document_->SetModified(true);
  return 0;
}

void QvResultView::Clear() {
  if (!created_) return;
  text_.clear();
  selectionStart_ = selectionEnd_ = 0;
  if (document_) document_->SetModified(true);
}

int QvResultView::HasSelection() { return created_ && selectionStart_ != selectionEnd_; }

void QvResultView::OnInitialUpdate() {
  // A view whose control was not made records null, so the document then saves no bytes.
  if (document_) document_->SetLog(created_ ? this : nullptr);
}

void QvResultView::OnSize(int cx, int cy) { editRect_ = checkLogRect(cx, cy); }

std::string QvResultView::OnEditCopy() const {
  return text_.substr(selectionStart_, selectionEnd_ - selectionStart_);
}

void QvResultView::SetSelection(size_t start, size_t end) {
  selectionStart_ = std::min(start, text_.size());
  // The start is clamped first because clamp needs its lower bound no greater than the upper. An
  // end before the start gives an empty selection: on 11 bytes, 20 and 3 become 11 and 11.
  selectionEnd_ = std::clamp(end, selectionStart_, text_.size());
}

std::vector<std::string> QvResultView::Lines() const {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = text_.find('\n', start);
    // Without a further line feed, npos as the count takes the rest of the text.
    std::string line = text_.substr(start, end == std::string::npos ? end : end - start);
    // Plug-ins may end their lines the Windows way.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

CheckRect checkLogRect(int cx, int cy) { return {20, 5, cx - 25, cy - 10}; }

std::string QvResultDoc::Serialize() const {
  if (!log_) return "";
  // Lines returns at least one line, even for an empty log, so back() below is valid.
  std::vector<std::string> lines = log_->Lines();
  // The line after a final line feed holds nothing yet: it is no line of text.
  if (lines.back().empty()) lines.pop_back();
  std::string saved;
  for (const std::string &line : lines) saved += line + '\n';
  return saved;
}

int QvResultDoc::SaveAs(const std::string &fileName) {
  const std::string bytes = Serialize();
  FILE *file = fileOpen(fileName.c_str(), "wb");
  if (!file) {
    messageSetLastError("qvmsg", 6406, fileName.c_str());
    return 0;
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    fileDiscard(file);
    messageSetLastError("qvmsg", 6406, fileName.c_str());
    return 0;
  }
  if (fileClose(file) != 0) {
    messageSetLastError("qvmsg", 6406, fileName.c_str());
    return 0;
  }
  // Reached only once the close has succeeded too, so a failed save leaves the mark set.
  modified_ = false;
  return 1;
}
