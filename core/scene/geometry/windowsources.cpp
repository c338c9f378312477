/*
 * Keeps one process-wide list that pairs polygon pointers with file positions and later with line
 * numbers. Notes are appended between windowSourcesBegin and windowSourcesResolve, and lookups
 * give lines only after resolving. The pointers are compared but not dereferenced here.
 */
#include "windowsources.h"

#include <algorithm>
#include <vector>

namespace {

struct Source {
  const polygon *p;
  long position;
  int line;
};

std::vector<Source> sources;
bool noting = false;

}  // namespace

void windowSourcesBegin(bool on) {
  sources.clear();
  noting = on;
}

void windowSourcesNote(const polygon *p, long position) {
  if (noting && p && position >= 0) sources.push_back({p, position, 0});
}

void windowSourcesResolve(FILE *stream) {
  noting = false;
  const long here = stream ? std::ftell(stream) : -1;
  if (sources.empty() || here < 0 || std::fseek(stream, 0, SEEK_SET) != 0) return;
  // The positions come in file order: one pass counts the lines before each.
  long at = 0;
  int line = 1;
  for (Source &s : sources) {
    for (; at < s.position; ++at) {
      const int c = std::fgetc(stream);
      if (c == EOF) break;
      if (c == '\n') ++line;
    }
    s.line = line;
  }
  std::fseek(stream, here, SEEK_SET);
  // Pointer order replaces file order, as the binary search in windowSourceLine requires.
  std::sort(sources.begin(), sources.end(), [](const Source &a, const Source &b) { return a.p < b.p; });
}

int windowSourceLine(const polygon *p) {
  auto found = std::lower_bound(sources.begin(), sources.end(), p,
                                [](const Source &s, const polygon *key) { return s.p < key; });
  return found != sources.end() && found->p == p ? found->line : 0;
}
