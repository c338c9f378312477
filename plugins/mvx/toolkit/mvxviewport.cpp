// Viewport record from the viewport layout chunk.
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "mvxsettings.h"
#include "mvxviewport.h"

namespace {

struct KindMap {
  int stored;
  int kind;
};
const KindMap kSpecialKinds[] = {{0xFFFF, 8}, {18, 9}};

// Kinds 1 to 7 pass through and the table maps two more, 0xFFFF to 8 and 18 to 9. Anything else, 0
// included, gives 0.
int viewKind(int stored) {
  if (stored >= 1 && stored <= 7) return stored;
  for (const KindMap &entry : kSpecialKinds)
    if (entry.stored == stored) return entry.kind;
  return 0;
}

void takeEntry(MvxViewport *view, const MvxViewEntry *entry) {
  // The cast keeps a stored 0xFFFF as 65535; as -1 it would miss its table entry.
  view->viewKind = viewKind(uint16_t(entry->values[6]));
  for (float *centre : {view->orthoCentre, view->userCentre}) std::memcpy(centre, entry->centre, 3 * sizeof(float));
  view->orthoZoom = view->userZoom = entry->zoom;
  view->horizontalAngle = entry->horizontalAngle;
  view->verticalAngle = entry->verticalAngle;
  std::memcpy(view->camera, entry->camera, sizeof view->camera);
}

} // namespace

void InitViewportMvx(MvxViewport **record) {
  if (!record) {
    PushErrorMvx(MVX_ERR_INVALID_ARG);
    return;
  }
  if (!*record) *record = static_cast<MvxViewport *>(std::malloc(sizeof(MvxViewport)));
  if (!*record) {
    PushErrorMvx(MVX_ERR_NO_MEM);
    return;
  }
  MvxViewport &view = **record;
  // A record passed in by the caller is wiped too, so nothing of an earlier read survives beside
  // the defaults.
  view = MvxViewport{};
  view.viewKind = 1;
  view.width = view.height = 1000;
  view.orthoZoom = view.userZoom = 0.7395f;
  view.horizontalAngle = 20.0f;
  view.verticalAngle = 30.0f;
}

void GetViewportMvx(MvxDatabase *database, MvxViewport **record) {
  if (!record) {
    PushErrorMvx(MVX_ERR_INVALID_ARG);
    return;
  }
  MvxChunk *root = CheckDatabaseMvx(database, 0);
  if (!root) return;
  // The mesh data is tried only when there is no keyframe section at all, not when that section
  // lacks a layout. With neither, *record stays as the caller passed it.
  MvxChunk *holder = SearchSiblingMvx(root->children, 0xB000);
  if (!holder) holder = SearchSiblingMvx(root->children, 0x3D3D);
  if (!holder) return;
  MvxChunk *layout = SearchSiblingMvx(holder->children, 0x7001);
  if (!layout) {
    ReleaseViewportMvx(record);
    return;
  }
  InitViewportMvx(record);
  if (!*record) return;
  auto *layoutValues = static_cast<const uint16_t *>(LoadChunkDataMvx(layout));
  // The second word picks the view by position; without layout data the first is taken. A negative
  // value matches no entry, so the defaults stay.
  int current = layoutValues ? int16_t(layoutValues[1]) : 0;
  int ordinal = 0;
  bool lastMet = false;
  for (MvxChunk *c = layout->children; c; c = c->next) {
    if (c->tag == 0x7020) {
      if (auto *size = static_cast<const uint16_t *>(LoadChunkDataMvx(c))) {
        (*record)->x = int16_t(size[0]);
        (*record)->y = int16_t(size[1]);
        (*record)->width = int16_t(size[2]);
        (*record)->height = int16_t(size[3]);
      }
    } else if (c->tag == 0x7012 || (c->tag == 0x7011 && !lastMet)) {
      // Once a 0x7012 has been met, later 0x7011 chunks are not counted. For 0x7011, 0x7012,
      // 0x7011, 0x7012 the ordinals are 0, 1, none, 2.
      if (ordinal++ == current)
        if (auto *entry = static_cast<const MvxViewEntry *>(LoadChunkDataMvx(c))) takeEntry(*record, entry);
      lastMet = lastMet || c->tag == 0x7012;
    }
  }
  if (ErrorPendingMvx() && !ContinueAfterErrorsMvx()) PushErrorMvx(20);
}

void ReleaseViewportMvx(MvxViewport **record) {
  if (!record) return;
  std::free(*record);
  *record = nullptr;
}
