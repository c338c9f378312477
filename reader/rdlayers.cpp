// The layer section: 144-byte layer records; names kept for the surfaces and
// lights, which refer to layers by their sorted index.
#include <algorithm>
#include <cstring>

#include "rdbytes.h"
#include "rdsections.h"

namespace rd {

namespace {

constexpr int kLayerRecord = 144;
constexpr char kDefaultMaterial[] = ".Default Attr";

}  // namespace

int readLayers(QvReader &reader, Stream &stream) {
  unsigned char head[2];
  if (!stream.read(head, sizeof head)) return 0;
  const int count = getU16(head);
  if (!stream.canHold(uint64_t(count), kLayerRecord)) return 0;
  reader.layerNames.reset(size_t(count));
  reader.layerCount = count;

  QvLayerReceiver *receiver = reader.LayerReceiver();
  const bool wanted = wants(receiver);
  if (wanted) receiver->Begin();
  for (int i = 0; i < count; i++) {
    unsigned char b[kLayerRecord];
    if (!stream.read(b, sizeof b)) return 0;
    std::string name(reinterpret_cast<const char *>(b), strnlen(reinterpret_cast<const char *>(b), 128));
    const unsigned flags = getU16(b + 128);
    if (!reader.layerNames.add(name)) return 0;
    if (!wanted) continue;
    receiver->SetName(name.c_str());
    receiver->SetMaterialName(kDefaultMaterial);
    receiver->SetFlagged(flags & (0x100 | 0x2000) ? 1 : 0);
    receiver->Commit();  // a layer cannot fail the table
  }
  std::stable_sort(reader.layerNames.items.begin(), reader.layerNames.items.end());
  return 1;
}

}  // namespace rd
