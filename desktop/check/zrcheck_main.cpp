// zrcheck: the check host without its window. Loads the "*.QVS" plug-ins
// beside the program, runs the commands and log actions given in order,
// then prints the Check menu, the check tool bar, the command states, the
// status text and the log.
//   zrcheck [-c ID] [-t TEXT] [-clear] [-save FILE] ...
//     -c ID       run command ID (2000 + n activates plug-in n)
//     -t TEXT     append TEXT and a line feed to the result log
//     -clear      empty the result log
//     -save FILE  save the result log to FILE
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "checkframe.h"
#include "qvmessage.h"

static void printState(CMainFrame &frame, const char *label, int id) {
  const CheckCommandState state = frame.CommandState(id);
  std::printf("state %s %d %s%s\n", label, id, state.enabled ? "enabled" : "disabled",
              state.checked ? " checked" : "");
}

static void printReport(CMainFrame &frame) {
  const MapMenu &bar = frame.MenuBar();
  const int check = bar.Find("&Check");
  if (check < 0) std::printf("no Check menu\n");
  else
    for (const MapMenuItem &item : bar.items[check].popup->items)
      std::printf("menu %s %d\n", item.text.c_str(), item.id);
  if (const CheckToolBar *tools = frame.CheckBar()) {
    std::printf("toolbar");
    for (int id : tools->commands) std::printf(" %d", id);
    std::printf("\n");
  } else {
    std::printf("no Check toolbar\n");
  }
  for (int n = 0; n < frame.PlugIns().Count(); ++n)
    printState(frame, "check", kCheckFirstCommand + n);
  printState(frame, "copy", ID_EDIT_COPY);
  printState(frame, "toolbar", ID_VIEW_CHECK_TOOLBAR);
  std::printf("status %s\n", frame.StatusText().c_str());
  if (auto *log = static_cast<QvResultView *>(frame.UpperPane().View())) {
    std::vector<std::string> lines = log->Lines();
    if (lines.back().empty()) lines.pop_back();  // after the last line feed
    for (const std::string &line : lines) std::printf("log %s\n", line.c_str());
  }
}

int main(int argc, char **argv) {
  CMainFrame frame;
  frame.Create(checkProgramFolder());
  auto *log = static_cast<QvResultView *>(frame.UpperPane().View());
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "-c") == 0 && hasValue) {
      const int id = std::atoi(argv[++i]);
      if (!frame.OnCommand(id)) std::fprintf(stderr, "zrcheck: command %d has no handler\n", id);
    } else if (std::strcmp(argv[i], "-t") == 0 && hasValue) {
      log->AppendText(0, (std::string(argv[++i]) + "\n").c_str());
    } else if (std::strcmp(argv[i], "-clear") == 0) {
      log->Clear();
    } else if (std::strcmp(argv[i], "-save") == 0 && hasValue) {
      if (!frame.Document().SaveAs(argv[++i])) {
        std::fprintf(stderr, "zrcheck: %s\n", messageGetLastError());
        return 1;
      }
    } else {
      std::fprintf(stderr, "usage: zrcheck [-c ID] [-t TEXT] [-clear] [-save FILE] ...\n");
      return 2;
    }
  }
  printReport(frame);
  return 0;
}
