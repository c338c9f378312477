// The chunk tree: reading the file's chunk structure into nodes, searching,
// inserting in canonical order, copying and freeing.
#include <cstdlib>

#include "mvxtoolkit.h"

namespace {

// How a tag's own data is skipped to reach its first sub-chunk.
enum SkipKind { SKIP_FIXED, SKIP_WHOLE, SKIP_FACES, SKIP_STRING, SKIP_HEADER, SKIP_VIEWSET };

// Describes only the bytes between a chunk's header and its first sub-chunk, not the data's
// meaning; that is the matter of kLayouts in mvxchunkdata.cpp.
struct SkipRule {
  int first, last; // tag range, inclusive
  SkipKind kind;
  int bytes;       // SKIP_FIXED: the size; SKIP_STRING: the string's maximum
};

// A tag listed here may have sub-chunks; one that is not listed is a leaf. Zero bytes mark a pure
// container whose sub-chunks start right behind the header. Sizes must match what the data reader
// consumes: 0x4160 is 12 floats there and 48 bytes here.
const SkipRule kSkipRules[] = {
    {0x4D4D, 0x4D4D, SKIP_FIXED, 0}, {0xC23D, 0xC23D, SKIP_FIXED, 0}, {0x3DAA, 0x3DAA, SKIP_FIXED, 0},
    {0x3D3D, 0x3D3D, SKIP_FIXED, 0}, {0x3DFF, 0x3DFF, SKIP_FIXED, 0}, {0x2D2D, 0x2D2D, SKIP_FIXED, 0},
    {0x2D3D, 0x2D3D, SKIP_FIXED, 0}, {0x3000, 0x3000, SKIP_FIXED, 0}, {0x1200, 0x1200, SKIP_FIXED, 0},
    {0x2100, 0x2100, SKIP_FIXED, 0}, {0x4100, 0x4100, SKIP_FIXED, 0}, {0x8000, 0x8001, SKIP_FIXED, 0},
    {0xA010, 0xA010, SKIP_FIXED, 0}, {0xA020, 0xA020, SKIP_FIXED, 0}, {0xA030, 0xA030, SKIP_FIXED, 0},
    {0xA040, 0xA042, SKIP_FIXED, 0}, {0xA050, 0xA050, SKIP_FIXED, 0}, {0xA052, 0xA053, SKIP_FIXED, 0},
    {0xA084, 0xA084, SKIP_FIXED, 0}, {0xA200, 0xA200, SKIP_FIXED, 0}, {0xA204, 0xA204, SKIP_FIXED, 0},
    {0xA210, 0xA210, SKIP_FIXED, 0}, {0xA220, 0xA220, SKIP_FIXED, 0}, {0xA230, 0xA230, SKIP_FIXED, 0},
    {0xA33A, 0xA33A, SKIP_FIXED, 0}, {0xA33C, 0xA33E, SKIP_FIXED, 0}, {0xA340, 0xA340, SKIP_FIXED, 0},
    {0xA342, 0xA342, SKIP_FIXED, 0}, {0xA344, 0xA344, SKIP_FIXED, 0}, {0xA346, 0xA346, SKIP_FIXED, 0},
    {0xA348, 0xA348, SKIP_FIXED, 0}, {0xA34A, 0xA34A, SKIP_FIXED, 0}, {0xA34C, 0xA34C, SKIP_FIXED, 0},
    {0xAFFF, 0xB007, SKIP_FIXED, 0},
    {0x0011, 0x0011, SKIP_FIXED, 3},
    {0x0030, 0x0030, SKIP_FIXED, 2}, {0x1420, 0x1420, SKIP_FIXED, 2}, {0x1430, 0x1430, SKIP_FIXED, 2},
    {0xB030, 0xB030, SKIP_FIXED, 2},
    {0x0002, 0x0002, SKIP_FIXED, 4}, {0x0031, 0x0031, SKIP_FIXED, 4}, {0x0100, 0x0100, SKIP_FIXED, 4},
    {0x1300, 0x1300, SKIP_FIXED, 4}, {0x1400, 0x1400, SKIP_FIXED, 4}, {0x1410, 0x1410, SKIP_FIXED, 4},
    {0x3D3E, 0x3D3E, SKIP_FIXED, 4}, {0xB009, 0xB009, SKIP_FIXED, 4}, {0xB015, 0xB015, SKIP_FIXED, 4},
    {0xD000, 0xD000, SKIP_FIXED, 4},
    {0xB008, 0xB008, SKIP_FIXED, 8},
    {0x4641, 0x4641, SKIP_FIXED, 10},
    {0x0010, 0x0010, SKIP_FIXED, 12}, {0x1500, 0x1500, SKIP_FIXED, 12}, {0x4600, 0x4600, SKIP_FIXED, 12},
    {0xA310, 0xA310, SKIP_FIXED, 12}, {0xB013, 0xB013, SKIP_FIXED, 12},
    {0x7001, 0x7001, SKIP_FIXED, 14},
    {0x2200, 0x2200, SKIP_FIXED, 16}, {0x2300, 0x2300, SKIP_FIXED, 16}, {0x2302, 0x2302, SKIP_FIXED, 16},
    {0x3010, 0x3010, SKIP_FIXED, 16}, {0x3020, 0x3020, SKIP_FIXED, 16}, {0x3030, 0x3030, SKIP_FIXED, 16},
    {0x3040, 0x3040, SKIP_FIXED, 16}, {0x3050, 0x3050, SKIP_FIXED, 16}, {0x3060, 0x3060, SKIP_FIXED, 16},
    {0x4610, 0x4610, SKIP_FIXED, 20},
    {0xB014, 0xB014, SKIP_FIXED, 24},
    {0x3070, 0x3070, SKIP_FIXED, 28},
    {0x4700, 0x4700, SKIP_FIXED, 32},
    {0x4160, 0x4160, SKIP_FIXED, 48},
    {0x4120, 0x4120, SKIP_FACES, 0},
    {0x1100, 0x1100, SKIP_STRING, 12}, {0x4181, 0x4181, SKIP_STRING, 12}, {0xA300, 0xA300, SKIP_STRING, 12},
    {0x3080, 0x3080, SKIP_STRING, 10}, {0x4000, 0x4000, SKIP_STRING, 10}, {0xB011, 0xB011, SKIP_STRING, 10},
    {0xA000, 0xA000, SKIP_STRING, 16},
    {0xB010, 0xB010, SKIP_HEADER, 0},
    {0xB00A, 0xB00A, SKIP_VIEWSET, 0},
};

struct TagRank {
  int tag;
  int rank;
};

// Higher ranks come first among siblings. Tags with the same rank, such as 0x4100, 0x4600 and
// 0x4700, keep the order in which they were inserted.
const TagRank kRanks[] = {
    {0x0000, 35}, {0x2D2D, 34}, {0x2D3D, 33}, {0x4D4D, 32}, {0x0002, 31}, {0x3D3D, 30}, {0xB000, 29},
    {0x0011, 28}, {0x0012, 27}, {0x3D3E, 26}, {0xAFFF, 25}, {0xB00A, 24}, {0x0100, 23}, {0x7001, 22},
    {0x1400, 21}, {0x1420, 20}, {0x1450, 19}, {0x1460, 18}, {0x1500, 17}, {0x2100, 16}, {0x1200, 15},
    {0x1100, 14}, {0x1300, 13}, {0x1101, 12}, {0x1201, 12}, {0x1301, 12}, {0x2200, 11}, {0x2302, 10},
    {0x2300, 9},  {0x3000, 8},  {0x4000, 7},  {0xB008, 6},  {0xB009, 5},  {0xB002, 4},  {0xB003, 4},
    {0xB004, 4},  {0xB006, 4},  {0xB007, 4},  {0xB001, 3},  {0x4100, 2},  {0x4600, 2},  {0x4700, 2},
    {0x4010, 1},
};

const SkipRule *skipRule(int tag) {
  for (const SkipRule &rule : kSkipRules)
    if (tag >= rule.first && tag <= rule.last) return &rule;
  return nullptr;
}

// First byte behind the chunk. Size counts the header too, so a chunk at 100 with size 46 ends at
// 146.
long chunkEnd(const MvxChunk *node) { return long(node->position) + long(node->size); }

// A name longer than its field is cut, and the file still ends up after its
// terminator, where the chunk's sub-chunks start.
void skipString(const MvxChunk *node, int max) {
  // The text is thrown away; only the file movement matters. The buffer has to exceed the largest
  // maximum in use, which is 512.
  char text[520];
  ReadChunkStringMvx(text, max, chunkEnd(node));
}

// Leaves the file at the node's first sub-chunk. Counts read from the file
// are checked against the chunk's end before the file is moved by them.
void skipOwnData(const MvxChunk *node) {
  // The file must stand right behind the node's header, because the faces, string and header cases
  // read from the current position.
  const SkipRule *rule = skipRule(node->tag);
  long start = node->position + 6;
  // Without a rule the chunk is a leaf: moving to its end leaves no room for a header, so
  // expandChildren finds nothing.
  if (!rule) {
    SeekMvx(chunkEnd(node));
    return;
  }
  switch (rule->kind) {
  case SKIP_FIXED:
    SeekMvx(start + rule->bytes);
    break;
  case SKIP_WHOLE:
    SeekMvx(chunkEnd(node));
    break;
  case SKIP_FACES: {
    long faces = ReadShortMvx();
    // Two bytes of count and 8 per face: with 10 faces the sub-chunks start 82 bytes behind the
    // header.
    long after = start + 2 + 8 * faces;
    if (after > chunkEnd(node)) {
      PushErrorMvx(MVX_ERR_INVALID_CHUNK);
      after = chunkEnd(node);
    }
    SeekMvx(after);
    break;
  }
  case SKIP_STRING:
    skipString(node, rule->bytes);
    break;
  case SKIP_HEADER:
    skipString(node, 10);
    // The 6 bytes behind the name are the two flag words and the parent id.
    SeekMvx(TellMvx() + 6);
    break;
  case SKIP_VIEWSET:
    // Reads revision, file name and length in the order of readKfHeader, as the name's length is
    // known only after reading it.
    ReadShortMvx();
    skipString(node, 512);
    ReadLongMvx();
    break;
  }
}

// A child's header must lie within the parent and the child must end within
// it: a corrupt length would otherwise send the reader beyond the data.
bool childFits(const MvxChunk *parent, const MvxChunk *child) {
  // The lower limit also keeps the walk moving: with a size of 0 the seek to the child's end would
  // return to its start, and the same header would be read forever.
  return child->size >= 6 && long(child->position) + long(child->size) <= chunkEnd(parent);
}

void expandNode(MvxChunk *node, bool extended, int depth);

// Starts where skipOwnData left the file and reads header after header up to the node's end. A
// child is linked only after its checks, so on each earlier exit it has to be freed here.
void expandChildren(MvxChunk *node, bool extended, int depth) {
  // Children are appended in file order at the kept end of the chain: a
  // walk along the siblings for each made a chunk of many children quadratic.
  MvxChunk **end = &node->children;
  while (*end) end = &(*end)->next;
  while (!StopOnErrorMvx()) {
    long here = TellMvx();
    // Fewer than 6 bytes cannot hold a header, so a short tail is ignored without an error. This
    // also ends the loop when the node's own data reached or passed its end.
    if (here < 0 || here + 6 > chunkEnd(node)) break;
    MvxChunk *child = NewChunkMvx(0);
    if (!child) return;
    child->position = int(here);
    child->stream = uint8_t(CurrentStreamMvx()->index);
    ReadChunkHeaderMvx(child);
    if (StopOnErrorMvx()) {
      FreeChunkTreeMvx(child);
      return;
    }
    // Below a 0x8001 chunk only tags 0x8002 to 0x800F count as sub-chunks. Any other value is
    // taken as the end of them, and the rest is skipped without an error.
    if (extended && (child->tag < 0x8002 || child->tag > 0x800F)) {
      FreeChunkTreeMvx(child);
      SeekMvx(chunkEnd(node));
      return;
    }
    if (!childFits(node, child)) {
      FreeChunkTreeMvx(child);
      if (extended) continue; // reading goes on right after its header
      PushErrorMvx(MVX_ERR_INVALID_CHUNK);
      SeekMvx(chunkEnd(node));
      return;
    }
    *end = child;
    end = &child->next;
    // Linked before it is expanded, so a failure further down leaves the child in the tree, to be
    // freed with it. Once set, extended holds for all levels below.
    expandNode(child, extended || child->tag == 0x8001, depth + 1);
    // The expansion may have stopped anywhere inside the child; this seek is what puts the next
    // header read on its sibling.
    SeekMvx(chunkEnd(child));
  }
}

void expandNode(MvxChunk *node, bool extended, int depth) {
  // Every level takes at least 6 bytes, so depth is bounded by the file; the
  // limit only keeps a pathological file from exhausting the stack.
  if (depth > 1000) {
    PushErrorMvx(MVX_ERR_INVALID_CHUNK);
    return;
  }
  SelectStreamMvx(node->stream);
  skipOwnData(node);
  if (!StopOnErrorMvx()) expandChildren(node, extended, depth);
  // Checked again at each level as the recursion returns, so one error deep in the file can add
  // this code several times.
  if (ErrorPendingMvx() && !ContinueAfterErrorsMvx()) PushErrorMvx(MVX_ERR_READING_DATABASE);
}

// Leaves an empty list that may be filled or freed again; the MvxNameList itself is not released.
void freeNameList(MvxNameList *list) {
  for (int i = 0; i < list->count; i++) std::free(list->entries[i].name);
  std::free(list->entries);
  list->entries = nullptr;
  list->count = 0;
}

} // namespace

// Tags without an entry get 0, the lowest rank, and so end up behind all ranked siblings.
int ChunkRankMvx(int tag) {
  for (const TagRank &entry : kRanks)
    if (entry.tag == tag) return entry.rank;
  return 0;
}

// The node starts with no size, data, children or sibling, and without a stream, which marks it as
// built in memory. Code that reads from a file must set the stream itself, or LoadChunkDataMvx
// will not read anything for it.
MvxChunk *NewChunkMvx(int tag) {
  MvxChunk *node = static_cast<MvxChunk *>(std::calloc(1, sizeof(MvxChunk)));
  if (!node) {
    PushErrorMvx(MVX_ERR_NO_MEM);
    return nullptr;
  }
  node->tag = tag;
  node->stream = MVX_NO_STREAM;
  node->reserved = 255;
  return node;
}

// Consumes 6 bytes and leaves the file at the chunk's own data. Position and stream are not set
// here; the caller records them.
void ReadChunkHeaderMvx(MvxChunk *node) {
  if (!node) {
    PushErrorMvx(MVX_ERR_INVALID_ARG);
    return;
  }
  // Noted before the read, while the tag is still unknown, hence the -1.
  NoteChunkMvx(-1, TellMvx());
  node->tag = ReadShortMvx();
  node->size = ReadLongMvx();
}

// Allocates the database if the pointer is null and otherwise resets the given one in place. Old
// contents are overwritten without being read or freed, so a filled database has to go through
// ReleaseDatabaseMvx first.
void InitDatabaseMvx(MvxDatabase **database) {
  if (!database) {
    PushErrorMvx(MVX_ERR_INVALID_ARG);
    return;
  }
  if (!*database) {
    *database = static_cast<MvxDatabase *>(std::calloc(1, sizeof(MvxDatabase)));
    if (!*database) {
      PushErrorMvx(MVX_ERR_NO_MEM);
      return;
    }
  }
  MvxDatabase *db = *database;
  db->root = nullptr;
  db->objectsStale = db->materialsStale = db->nodesStale = 1;
  db->objects = MvxNameList{0, nullptr};
  db->materials = MvxNameList{0, nullptr};
  db->nodes = MvxNameList{0, nullptr};
}

// Frees the tree, the name lists and the structure. The caller's pointer is cleared, so a second
// call does nothing.
void ReleaseDatabaseMvx(MvxDatabase **database) {
  if (!database || !*database) return;
  MvxDatabase *db = *database;
  FreeChunkTreeMvx(db->root);
  freeNameList(&db->objects);
  freeNameList(&db->materials);
  freeNameList(&db->nodes);
  std::free(db);
  *database = nullptr;
}

// Reads the root header, installs the new root and then expands it. The old tree is replaced even
// if the header proves bad, so after an error the database may hold a root without children.
void CreateDatabaseMvx(MvxStream *stream, MvxDatabase *database) {
  if (!stream || !database) {
    PushErrorMvx(MVX_ERR_INVALID_ARG);
    return;
  }
  // A stream that is not open for reading, or has no index, leaves the database as it was and
  // reports no error.
  if (!(stream->mode & MVX_MODE_READ) || stream->index == MVX_NO_STREAM) return;
  MvxChunk *root = NewChunkMvx(0);
  if (!root) {
    PushErrorMvx(MVX_ERR_CREATING_DATABASE);
    return;
  }
  root->stream = stream->index;
  SelectStreamMvx(stream->index);
  SeekMvx(0);
  ReadChunkHeaderMvx(root);
  long fileSize = FileSizeMvx();
  if (!ErrorPendingMvx() && (root->size < 6 || long(root->size) > fileSize)) PushErrorMvx(MVX_ERR_INVALID_CHUNK);
  // The root's data may still be loaded after the error: it must not claim
  // more than the file holds.
  if (long(root->size) > fileSize) root->size = uint32_t(fileSize > 0 ? fileSize : 0);
  FreeChunkTreeMvx(database->root);
  database->root = root;
  database->objectsStale = database->materialsStale = database->nodesStale = 1;
  if (StopOnErrorMvx()) {
    PushErrorMvx(MVX_ERR_CREATING_DATABASE);
    return;
  }
  // With an unknown root tag the lone root stays in the database and no error is pushed, so
  // callers can look at its tag.
  if (!IsRootTagMvx(root->tag)) return;
  expandNode(root, false, 0);
  if (StopOnErrorMvx()) {
    PushErrorMvx(MVX_ERR_CREATING_DATABASE);
    return;
  }
  // Runs last, once the whole tree has been read without a stopping error.
  BuildKeyframeNodesMvx(root);
}

// Depth first, with the node itself tested before its children, so the first match in file order
// wins for a tree read from a file. The node's own siblings are not searched.
MvxChunk *SearchChunkMvx(MvxChunk *node, int tag) {
  if (!node) return nullptr;
  if (node->tag == tag) return node;
  for (MvxChunk *child = node->children; child; child = child->next)
    if (MvxChunk *found = SearchChunkMvx(child, tag)) return found;
  return nullptr;
}

// The test begins with the node passed in. To find the next match, pass the last match's next
// pointer.
MvxChunk *SearchSiblingMvx(MvxChunk *node, int tag) {
  for (; node; node = node->next)
    if (node->tag == tag) return node;
  return nullptr;
}

// The child is linked in, not copied, and its next pointer is overwritten, so it must not belong
// to another chain.
void InsertChunkMvx(MvxChunk *parent, MvxChunk *child) {
  if (!parent || !child) {
    PushErrorMvx(MVX_ERR_INVALID_ARG);
    return;
  }
  int rank = ChunkRankMvx(child->tag);
  // Walking by the address of the link makes inserting at the head no special case. Among 0x3D3E
  // (26) and 0x4000 (7), a new 0x0100 (23) lands between them and another 0x4000 goes last.
  MvxChunk **link = &parent->children;
  while (*link && ChunkRankMvx((*link)->tag) >= rank) link = &(*link)->next;
  child->next = *link;
  *link = child;
}

// Frees the node, its data and everything below it. Siblings are left alone and the parent's link
// is not updated, so a node still in a tree must be unlinked first.
void FreeChunkTreeMvx(MvxChunk *node) {
  if (!node) return;
  for (MvxChunk *child = node->children; child;) {
    // The sibling pointer must be fetched before the child that holds it is freed.
    MvxChunk *next = child->next;
    FreeChunkTreeMvx(child);
    child = next;
  }
  FreeChunkDataMvx(node->tag, node->data);
  std::free(node);
}

// Copies the node and all below it, but not its siblings. The source is changed: loaded data of
// nodes with a stream moves to the copy, so pointers to it held elsewhere then depend on the
// copy's lifetime.
MvxChunk *CopyChunkTreeMvx(MvxChunk *node) {
  if (!node) return nullptr;
  MvxChunk *copy = NewChunkMvx(node->tag);
  if (!copy) return nullptr;
  copy->size = node->size;
  copy->position = node->position;
  copy->stream = node->stream;
  copy->reserved = node->reserved;
  if (node->stream == MVX_NO_STREAM) {
    // Data built in memory cannot be read again from a file, so here both nodes need their own.
    copy->data = CopyChunkDataMvx(node->tag, node->data);
  } else {
    copy->data = node->data; // the source reads its data again when needed
    node->data = nullptr;
  }
  MvxChunk **link = &copy->children;
  for (MvxChunk *child = node->children; child; child = child->next) {
    *link = CopyChunkTreeMvx(child);
    if (!*link) {
      // The partial copy is freed together with data that was moved into it; the source nodes
      // fetch theirs from the stream on the next load.
      FreeChunkTreeMvx(copy);
      return nullptr;
    }
    link = &(*link)->next;
  }
  return copy;
}

int IsRootTagMvx(int tag) { return tag == 0x3DAA || tag == 0x4D4D || tag == 0xC23D; }
