/*
 * Keeps one file version and two progress records, one for reading and one for writing, shared by
 * the whole process. Each begin call fills its record and, given a callback, reports 0.0. Later
 * ticks compare the stream position or the amount done with the last one reported, and call back
 * once it has grown by more than a step. Without a callback ticks do nothing.
 */
#include "prepstate.h"

namespace {

int fileVersion = 6;

struct Progress {
  progressFunc report = nullptr;
  double total = 0;
  double step = 0;
  double done = 0;
  double last = 0;
};

Progress readProgress;
Progress writeProgress;

void begin(Progress &p, progressFunc report, int updates, double total) {
  p.report = report;
  p.total = total;
  p.step = updates >= 1 ? total / updates : total;
  p.done = 0;
  p.last = 0;
}

}  // namespace

int modelGetFileVersion(void) { return fileVersion; }
void modelSetFileVersion(int version) { fileVersion = version; }

void modelProgressBegin(FILE *f, progressFunc progress, int updates) {
  readProgress = Progress{};
  if (!progress) return;
  long here = std::ftell(f);
  long size = 0;
  if (here >= 0 && std::fseek(f, 0, SEEK_END) == 0) {
    size = std::ftell(f);
    std::fseek(f, here, SEEK_SET);
  }
  begin(readProgress, progress, 1, static_cast<double>(size));
  double rest = static_cast<double>(size - (here > 0 ? here : 0));
  // With 1000 bytes, a start at 200 and 4 updates the step is 800 / 4 = 200, while fractions still
  // count from the file's beginning.
  readProgress.step = updates >= 1 ? rest / updates : static_cast<double>(size);
  progress(0.0f);
}

void modelProgressTick(FILE *f) {
  Progress &p = readProgress;
  if (!p.report || p.total <= 0) return;
  long position = std::ftell(f);
  if (position < 0) return;
  if (position - p.last > p.step) {
    double fraction = position / p.total;
    if (fraction > 0.985) fraction = 0.985;
    p.report(static_cast<float>(fraction));
    p.last = position;
  }
}

void modelWriteProgressBegin(progressFunc progress, int updates, double total) {
  begin(writeProgress, progress, updates, total);
  if (progress) progress(0.0f);
}

void modelWriteProgressTick(int amount) {
  Progress &p = writeProgress;
  if (!p.report) return;
  p.done += amount;
  if (p.done >= p.total) {
    p.report(1.0f);
  } else if (p.done - p.last > p.step) {
    p.report(static_cast<float>(p.done / p.total));
    p.last = p.done;
  }
}
