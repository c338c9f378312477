// The text form of a texture table, a section of preparation, attribute,
// block and material-map files.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fileio.h"
#include "parse_error.h"
#include "scenefile.h"
#include "texturetable.h"
#include "texturetableentry.h"
#include "textwords.h"

namespace {

constexpr char kHeaderKind[] = "Helvantrix Texture Table";
constexpr int kNewestVersion = 3;

// The rest of the line, trimmed; "UNNAMED" when empty.
bool readName(FILE *stream, std::string &name) {
  std::string line;
  if (!fileReadWholeLine(stream, line)) return false;
  // stringTrimTrailing works in place on a C string, hence the terminated copy; name takes its
  // text before the buffer goes.
  std::vector<char> buffer(line.begin(), line.end());
  buffer.push_back('\0');
  stringTrimTrailing(buffer.data());
  name = stringTrimLeading(buffer.data());
  if (name.empty()) name = "UNNAMED";
  return true;
}

// One entry, after its word "Texture:"; 0 after a reported error.
int readEntry(FILE *stream, textureTable *table, int version) {
  std::string name;
  if (!readName(stream, name)) return parseError(stream, 0, 19403);
  unsigned short flags = 0;
  // The blank at the start of the format skips the line break and tab, and 0x must stand there
  // literally before the hexadecimal digits.
  if (std::fscanf(stream, " Flags: 0x%hx", &flags) != 1) return parseError(stream, 0, 19404);
  float width = -1.0f, height = -1.0f;
  // The version test comes first, so a version-3 entry, which has no size line, loses no input to
  // the scan and keeps -1 for both sides.
  if (version < 3 && std::fscanf(stream, " Size: %g %g", &width, &height) != 2)
    return parseError(stream, 0, 19405);
  int minIndex = 0, magIndex = 0;
  if (version >= 2) {
    if (std::fscanf(stream, " Filters: %d %d", &minIndex, &magIndex) != 2)
      return parseError(stream, 0, 19406);
  } else {
    float minValue = 0, magValue = 0;
    if (std::fscanf(stream, " Filters: %g %g", &minValue, &magValue) != 2)
      return parseError(stream, 0, 19406);
    minIndex = textureMinFilterFromGL(minValue);
    magIndex = textureMagFilterFromGL(magValue);
  }
  if (!textureTableMakeEntry(table, name.c_str(), minIndex, magIndex, flags, width, height))
    return parseError(stream, 0, 19408, name.c_str());
  return 1;
}

}  // namespace

void textureTableWriteHeaderAscii(FILE *stream) {
  std::fprintf(stream, "%s (V%d)\n\nTexture Table:\n", kHeaderKind, kNewestVersion);
}

void textureWriteAscii(FILE *stream, const texture *t, const char *prefix) {
  if (!prefix) prefix = "";
  std::fprintf(stream, "%sTexture: %s\n", prefix, t->base.name);
  std::fprintf(stream, "%s\tFlags: 0x%x\n", prefix, t->flags & TEXTURE_FILE_FLAGS);
  std::fprintf(stream, "%s\tFilters: %d %d\n", prefix, t->minFilter, t->magFilter);
}

void textureTableWriteAscii(FILE *stream, textureTable *table, int all) {
  textureTableWriteHeaderAscii(stream);
  int count = textureTableCount(table);
  for (int i = 0; i < count; ++i) {
    texture *t = textureTableGet(table, i);
    if (!all && !(t->flags & TEXTURE_WRITE_MARK)) continue;
    textureWriteAscii(stream, t, "\t");
    // Cleared also when all textures are written, so no written texture keeps its mark for a later
    // partial write.
    t->flags &= ~TEXTURE_WRITE_MARK;
  }
  std::fputs("\nTable End\n\n", stream);
}

int textureTableReadAscii(FILE *stream, textureTable *table) {
  // Kept for the return below: telling that no texture table stands here takes reading a header
  // line.
  long start = std::ftell(stream);
  // One character is tried first, so an empty stream is a syntax error and not taken for a missing
  // table.
  int first = std::fgetc(stream);
  if (first == EOF) return parseError(stream, 0, 19410);
  std::ungetc(first, stream);

  char line[kTextWordSize];
  long headerAt;
  if (!sceneReadHeaderLine(line, sizeof line, stream, &headerAt)) return parseError(stream, 0, 6444);
  int version = sceneHeaderVersion(line, kHeaderKind);
  // The refusal comes before the version is recorded or an entry is read, so the table has gained
  // nothing yet.
  if (!sceneRefuseNewerHeader(stream, headerAt, line, version, kNewestVersion)) return 0;
  if (!version) {
    // No texture table here: the caller reads on from where it was.
    std::fseek(stream, start, SEEK_SET);
    return 1;
  }
  textureTableSetReadVersion(version);

  char word[kTextWordSize];
  if (!textReadWord(stream, word) || std::strcmp(word, "Texture") != 0 || !textReadWord(stream, word) ||
      std::strcmp(word, "Table:") != 0)
    return parseError(stream, 0, 19401);

  bool haveWord = textReadWord(stream, word);
  // The entry's first word has already been read on entering the loop; in a well-formed file the
  // word that ends it is the first half of "Table End".
  while (haveWord && std::strcmp(word, "Texture:") == 0) {
    // Unlike the binary reader, this leaves the textures made so far in the table.
    if (!readEntry(stream, table, version)) return 0;
    haveWord = textReadWord(stream, word);
  }
  // Sorted before the ending is checked, so the index matches the entries even when "Table End" is
  // missing.
  textureTableSort(table);
  if (!haveWord || std::strcmp(word, "Table") != 0 || !textReadWord(stream, word) ||
      std::strcmp(word, "End") != 0)
    return parseError(stream, 0, 19409);
  return 1;
}
