// The control's properties: setters and the persistent property set.
#include "imgctrl.h"

// Load's result is dropped: a name that cannot be loaded is still stored, and the control counts
// as modified either way.
void QvImgCtrl::SetFileName(const std::string &value) {
  fileName_ = value;
  Load(value);
  modified_ = true;
}

void QvImgCtrl::SetDnDDataFlavourName(const std::string &value) {
  dndDataFlavourName_ = value;
  modified_ = true;
}

void QvImgCtrl::SetDnDDataStream(const std::string &value) {
  dndDataStream_ = value;
  modified_ = true;
}

void QvImgCtrl::SetNavigateToOnClickURL(const std::string &value) {
  navigateToOnClickURL_ = value;
  modified_ = true;
}

void QvImgCtrl::SetNavigateToOnClickFrameName(const std::string &value) {
  navigateToOnClickFrameName_ = value;
  modified_ = true;
}

void QvImgCtrl::SetDoSetCursor(short value) {
  doSetCursor_ = value;
  modified_ = true;
}

// Works both ways from one table of strings: storing copies each member into the bag, loading
// copies back what the bag holds and then loads the image. A null bag changes nothing.
void QvImgCtrl::DoPropExchange(QvImgPropertyBag *bag, bool loading) {
  if (!bag) return;
  // The string properties in the order they are stored.
  const struct {
    const char *name;
    // Points at the control's own member, so the same row serves as source when storing and
    // destination when loading.
    std::string *value;
  } strings[] = {
      {"FileName", &fileName_},
      {"DnDDataFlavourName", &dndDataFlavourName_},
      {"DnDDataStream", &dndDataStream_},
      {"NavigateToOnClickURL", &navigateToOnClickURL_},
      {"NavigateToOnClickFrameName", &navigateToOnClickFrameName_},
  };
  static const char kDoSetCursor[] = "DoSetCursor";
  if (!loading) {
    bag->version = kPropertyVersion;
    for (const auto &property : strings) bag->strings[property.name] = *property.value;
    bag->shorts[kDoSetCursor] = doSetCursor_;
    return;
  }
  // The major number sits in the high 16 bits, so a plain comparison orders versions. A set that
  // is too old changes no property and skips the Load below.
  if (bag->version < kPropertyVersion) return;
  // A property the set lacks keeps its current value.
  for (const auto &property : strings)
    if (auto found = bag->strings.find(property.name); found != bag->strings.end())
      *property.value = found->second;
  if (auto found = bag->shorts.find(kDoSetCursor); found != bag->shorts.end())
    doSetCursor_ = found->second;
  // Has to follow the string loop, which may have just replaced fileName_. It runs even when the
  // set had no FileName.
  Load(fileName_);
}
