// What the image-view control needs from the container that hosts it: an
// event sink, a hyperlink navigator, a drag-and-drop target and the ambient
// colours. The container owns these objects; the control only points at them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qvapi.h"

// The events the control fires.
class QV_API IQvImgEvents {
 public:
  virtual ~IQvImgEvents() = default;
  // A click without a hyperlink to follow.
  virtual void Click() = 0;
  // Files were dropped on the control; the path of the first one.
  virtual void DropFile(const std::string &path) = 0;
};

// Follows a hyperlink; a control without one ignores clicks on links.
class QV_API IQvImgNavigator {
 public:
  virtual ~IQvImgNavigator() = default;
  // Navigates to the target in the named frame (empty: the host's choice),
  // with no location; flags is kQvImgNavigateInternalJump.
  virtual long NavigateToString(const std::string &target, const std::string &frameName,
                                unsigned flags) = 0;
};

// Runs a modal drag of data offered under a registered clipboard format.
class QV_API IQvImgDragTarget {
 public:
  virtual ~IQvImgDragTarget() = default;
  // The effect the drop ended with (0: none) among the allowed effects.
  virtual unsigned DoDragDrop(const std::string &format, const std::vector<unsigned char> &data,
                              unsigned allowedEffects) = 0;
};

enum : unsigned {
  kQvImgNavigateInternalJump = 1,  // navigation flag of a click on the control
  kQvImgDropEffectCopy = 1,        // the only effect the control's drags allow
};

// The container's ambient colours, as 0xRRGGBB.
struct QvImgAmbient {
  uint32_t backColor = 0xFFFFFF;        // the control's background
  uint32_t buttonTextColor = 0x000000;  // the placeholder text
};
