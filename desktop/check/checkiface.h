// The contract between the check host and its plug-ins: the "*.QVS"
// library's GetInfo, the view class it names, the window a view lives in,
// and the shell and log interfaces a view reaches through that window.
// Header only: a plug-in includes it and links nothing of the host.
#pragma once

#include <cstdint>

#include "qvapi.h"

// An interface identifier.
struct QvCheckIid {
  uint32_t data1;
  uint16_t data2, data3;
  uint8_t data4[8];
  bool operator==(const QvCheckIid &) const = default;
};

inline constexpr QvCheckIid kIID_IQvCheckUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr QvCheckIid kIID_IQvCheckShell = {
    0x919C6A60, 0x556C, 0x4384, {0xAB, 0x16, 0xA5, 0xB2, 0x50, 0xAB, 0x88, 0xC7}};
inline constexpr QvCheckIid kIID_IQvCheckLog = {
    0x919C6A62, 0x556C, 0x4384, {0xAB, 0x16, 0xA5, 0xB2, 0x50, 0xAB, 0x88, 0xC7}};

// Results of QueryInterface and the log's operations.
enum : long {
  QV_CHECK_S_OK = 0,
  QV_CHECK_E_NOINTERFACE = static_cast<long>(0x80004002L),
};

// The window property that carries the shell to the plug-in's view.
inline constexpr char kQvCheckShellProperty[] = "HelvantrixShellPointer";

// What every interface offers: asking for another one, and reference counts.
// The objects belong to the host; counting keeps their users honest, it
// never frees them.
class IQvCheckUnknown {
 public:
  // QV_CHECK_S_OK with the interface (a reference added) in *object, else
  // QV_CHECK_E_NOINTERFACE with null.
  virtual long QueryInterface(const QvCheckIid &iid, void **object) = 0;
  virtual unsigned long AddRef() = 0;
  virtual unsigned long Release() = 0;

 protected:
  ~IQvCheckUnknown() = default;
};

// The host's main window. Asked for kIID_IQvCheckLog it gives the result
// log of the upper pane, while that pane has a view.
class IQvCheckShell : public IQvCheckUnknown {
 protected:
  ~IQvCheckShell() = default;
};

// The result log.
class IQvCheckLog : public IQvCheckUnknown {
 public:
  // Appends the text at the end of the log (reserved is ignored); 0.
  virtual long AppendText(long reserved, const char *text) = 0;
  // Empties the log.
  virtual void Clear() = 0;
  // Nonzero while part of the log is selected.
  virtual int HasSelection() = 0;

 protected:
  ~IQvCheckLog() = default;
};

// The window a view is created in, as the view sees it.
class IQvCheckWindow {
 public:
  // The value of a named property of the window, or null.
  virtual void *GetProp(const char *name) const = 0;

 protected:
  ~IQvCheckWindow() = default;
};

struct QvCheckViewClass;

// A view in a pane of the host's window. The host deletes it when another
// view takes the pane.
class IQvCheckView {
 public:
  virtual ~IQvCheckView() = default;
  // Makes the view's window inside the pane's window; false when it cannot.
  virtual bool Create(IQvCheckWindow *window) = 0;
  // The class this view was made from.
  virtual const QvCheckViewClass *GetRuntimeClass() const = 0;
};

// A view class the host can make views of.
struct QvCheckViewClass {
  const char *className;
  IQvCheckView *(*createObject)();  // a new view, or null
};

// What a plug-in's GetInfo fills in. Both must stay valid while the library
// is loaded.
struct CheckPlugInInfo {
  const char *name;                     // menu text and status text
  const QvCheckViewClass *viewClass;    // the view shown in the lower pane
};

// The plug-in's one export: fills info, nonzero on success.
//   extern "C" QV_API int GetInfo(void *module, CheckPlugInInfo *info);
typedef int (*CheckGetInfoFunc)(void *module, CheckPlugInInfo *info);
