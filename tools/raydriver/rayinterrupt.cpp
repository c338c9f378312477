#include "rayinterrupt.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fileio.h"
#include "qvmessage.h"
#include "rayend.h"
#include "raystate.h"
#include "raystop.h"
#include "tool.h"
#include "toolinterrupt.h"

namespace {

// A line as a message would tell it.
struct Line {
  int category;
  std::string text;
};

std::string joined(const std::vector<Line> &lines) {
  std::string text;
  for (const Line &line : lines) text += line.text + "\n";
  return text;
}

void tell(const std::vector<Line> &lines) {
  for (const Line &line : lines) messageTellText(line.category, line.text.c_str());
}

// Names in a line: all of a few, else the first two and the last two.
std::string nameList(const std::vector<std::string> &names) {
  std::string line;
  const size_t count = names.size();
  for (size_t i = 0; i < count; ++i) {
    if (count > 6 && i == 2) {
      line += ", ...";
      i = count - 3;
      continue;
    }
    line += (i ? ", " : "") + names[i];
  }
  if (count > 6) line += " (" + std::to_string(count) + ")";
  return line;
}

// What is done and what is left: the images finished, the views not yet
// traced, and frames a stream had not yet given.
std::vector<Line> whereTheWorkIs() {
  const rayRunState &run = rayState();
  std::vector<Line> lines;
  if (!run.finished.empty()) lines.push_back({MSG_INFO, messageFormat("qvmsg", 745, nameList(run.finished).c_str())});
  if (!run.viewFile.empty()) {
    const std::vector<std::string> &files = run.settings.viewFiles;
    const std::vector<std::string> left(files.begin() + static_cast<long>(run.viewIndex), files.end());
    lines.push_back({MSG_INFO, messageFormat("qvmsg", 27461, nameList(left).c_str())});
  }
  if (rayStreamedFrames()) {
    const std::string list = run.listName == "-" ? messageFormat("qvmsg", 27062) : run.listName;
    lines.push_back({MSG_WARNING, messageFormat("qvmsg", 27462, run.frame, list.c_str())});
  }
  return lines;
}

// The frames of a list not yet made, from the interrupted one on, one a line.
std::string framesLeftBytes() {
  const rayRunState &run = rayState();
  std::vector<int> left{run.frame};
  if (!run.listedFrames.empty())
    left.assign(run.listedFrames.begin() + static_cast<long>(run.listedAt), run.listedFrames.end());
  std::string bytes;
  for (int frame : left) bytes += std::to_string(frame) + "\n";
  return bytes;
}

// The frames left listed beside the output for the command that continues;
// "" when they cannot be.
std::string listFramesLeft() {
  const std::string name = toolFramesLeftName(rayState().outputName);
  const std::string bytes = framesLeftBytes();
  FILE *file = fileOpen(name.c_str(), "w");
  bool written = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (file && written) written = fileClose(file) == 0;
  else if (file) fileDiscard(file);
  if (!written) {
    messageTell("qvmsg", MSG_WARNING, 27074, toolProgramName(), name.c_str());
    return "";
  }
  messageTell("qvmsg", MSG_INFO, 27073, name.c_str());
  return name;
}

// The line with the command that takes up every picture not yet finished:
// the interrupted one from its kept rows (zrray's), then the frames (their
// list, or "-" for a stream) or views after it.
Line continueLine(const std::string &kept, const std::string &framesLeft) {
  const rayRunState &run = rayState();
  toolContinuation at;
  if (run.program == RAY_IMAGES) at.partial = kept;
  at.frame = run.frame;
  at.framesLeft = framesLeft;
  if (!run.viewFile.empty()) {
    const std::vector<std::string> &files = run.settings.viewFiles;
    at.viewsLeft.assign(files.begin() + static_cast<long>(run.viewIndex), files.end());
    at.imageName = run.imageName;
  }
  const std::string line = toolShellLine(toolProgramName(), toolContinueWords(run.words, at));
  return {MSG_INFO, messageFormat("qvmsg", 742, line.c_str())};
}

void tellContinuation(const std::string &kept) {
  std::string framesLeft;
  if (rayState().frameList) {
    // A stream's frames are given again to the command, which reads its own input.
    framesLeft = rayStreamedFrames() ? "-" : listFramesLeft();
    if (framesLeft.empty()) return;
  }
  tell({continueLine(kept, framesLeft)});
}

// The lines that follow what an interrupt kept, as a handler tells them:
// the list of the frames left is written by the handler.
void prepareFollowing(rayStopNow &stop, const std::string &kept) {
  const rayRunState &run = rayState();
  const std::string where = joined(whereTheWorkIs());
  if (!run.frameList || rayStreamedFrames()) {
    stop.text += where + joined({continueLine(kept, run.frameList ? "-" : "")});
    return;
  }
  stop.listName = toolFramesLeftName(run.outputName);
  stop.listBytes = framesLeftBytes();
  // One message at a time: a formatted text lives until the next is formatted.
  const std::string notListed = messageFormat("qvmsg", 27074, toolProgramName(), stop.listName.c_str());
  const std::string listed = messageFormat("qvmsg", 27073, stop.listName.c_str());
  const std::string command = joined({continueLine(kept, stop.listName)});
  stop.listFailedText = stop.text + where + notListed + "\n";
  stop.text += where + listed + "\n" + command;
}

}  // namespace

std::string rayKeptName(const std::string &image) {
  if (rayState().program == RAY_IMAGES) return rayPartialName(image);
  const std::string extension = pathGetExtension(image.c_str());  // the next path call reuses its buffer
  return rayPartialName(image, extension.c_str());
}

bool rayStreamedFrames() { return rayState().frameList && rayState().listedFrames.empty(); }

void rayPrepareSecondStop() {
  const rayRunState &run = rayState();
  const std::string program = toolProgramName();
  rayStopNow stop;
  if (!run.partial.empty() && run.rowsTraced == 0) {
    stop.text = std::string(messageFormat("qvmsg", 744, program.c_str(), run.partial.c_str())) + "\n";
    prepareFollowing(stop, run.partial);
    rayStopPrepare(stop);
    return;
  }
  const char *writing = run.output->writingName ? run.output->writingName() : nullptr;
  const std::string kept = rayKeptName(run.imageName);
  if (writing) {
    stop.writing = writing;
    stop.kept = kept;
    stop.text = std::string(messageFormat("qvmsg", 746, program.c_str(), kept.c_str())) + "\n";
  } else {
    stop.text = std::string(messageFormat("qvmsg", 747, program.c_str(), run.imageName.c_str())) + "\n";
  }
  prepareFollowing(stop, writing ? kept : "");
  rayStopPrepare(stop);
}

void rayPrepareStopBetweenImages() {
  const rayRunState &run = rayState();
  std::string text = std::string(messageFormat("qvmsg", 27452, toolProgramName(),
                                               static_cast<int>(run.finished.size()),
                                               run.finished.back().c_str())) +
                     "\n";
  if (rayStreamedFrames()) {
    const std::string line = toolShellLine(toolProgramName(), toolContinueWords(run.words, toolContinuation{}));
    text += std::string(messageFormat("qvmsg", 742, line.c_str())) + "\n";
    rayStopAtOnce(text);
    return;
  }
  rayStopNow stop;
  stop.text = text;
  rayStopPrepare(stop);
}

void rayStopTracing() {
  rayRunState &run = rayState();
  const std::string program = toolProgramName();
  const std::string &name = run.imageName;
  if (toolIsVerbose()) toolTellEmptyLine(MSG_INFO);  // ends the row line
  std::string kept;
  if (!run.partial.empty() && run.rowsTraced == 0) {
    kept = run.partial;  // it holds every row this run has copied, and maybe more
    messageTell("qvmsg", MSG_WARNING, 744, program.c_str(), kept.c_str());
  } else {
    const std::string partial = rayKeptName(name);
    if (run.output->keep && run.output->keep(partial.c_str())) kept = partial;
    if (kept.empty()) messageTell("qvmsg", MSG_WARNING, 743, program.c_str(), name.c_str());
    else
      messageTell("qvmsg", MSG_WARNING, 741, program.c_str(), kept.c_str(), run.rowsWritten,
                  run.imageHeight, name.c_str());
  }
  tell(whereTheWorkIs());
  tellContinuation(kept);
  rayStopEnd();
}

void rayStopBetweenImages() {
  const rayRunState &run = rayState();
  if (toolIsVerbose()) toolTellEmptyLine(MSG_INFO);
  messageTell("qvmsg", MSG_WARNING, 27452, toolProgramName(), static_cast<int>(run.finished.size()),
              run.finished.back().c_str());
  tell(whereTheWorkIs());
  tellContinuation("");
  rayStopEnd();
}

void rayRowNotWritten(int reason) {
  const rayRunState &run = rayState();
  const std::string program = toolProgramName();
  if (toolIsVerbose()) toolTellEmptyLine(MSG_INFO);  // ends the row line
  const std::string why = reason > 0 ? std::strerror(reason) : messageFormat("qvmsg", 28810);
  const char *writing = run.output->writingName ? run.output->writingName() : nullptr;
  std::string kept;
  if (run.program == RAY_IMAGES && writing && run.rowsWritten > 0) {
    const std::string partial = rayKeptName(run.imageName);
    if (std::rename(writing, partial.c_str()) == 0) kept = partial;
  }
  if (kept.empty())
    messageTell("qvmsg", MSG_ERROR, 28809, program.c_str(), run.imageName.c_str(), why.c_str());
  else if (run.rowsWritten == 1)
    messageTell("qvmsg", MSG_ERROR, 29968, program.c_str(), run.imageName.c_str(), why.c_str(), kept.c_str());
  else
    messageTell("qvmsg", MSG_ERROR, 28808, program.c_str(), run.imageName.c_str(), why.c_str(), kept.c_str(),
                run.rowsWritten);
  tell(whereTheWorkIs());
  tellContinuation(kept);
  rayRaiseError(1);
}
