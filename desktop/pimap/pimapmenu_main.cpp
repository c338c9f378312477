// pimapmenu: builds the help-map menu from the registry and prints it, one
// item a line, indented by level with its command id; with -run ID it then
// opens that command's target.
//   pimapmenu [-base ID] [-run ID]
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pimapctrl.h"

static void printMenu(const MapMenu &menu, int level) {
  for (const MapMenuItem &item : menu.items) {
    if (item.separator)
      std::printf("%*s-\n", 2 * level, "");
    else if (item.popup)
      std::printf("%*s%s\n", 2 * level, "", item.text.c_str());
    else
      std::printf("%*s%s [%d]\n", 2 * level, "", item.text.c_str(), item.id);
    if (item.popup) printMenu(*item.popup, level + 1);
  }
}

class ConsoleHost : public MapHost {
 public:
  void ShowStatus(const std::string &text) override {
    if (!text.empty()) std::printf("status: %s\n", text.c_str());
  }
  void MessageBox(const std::string &text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
};

int main(int argc, char **argv) {
  long base = 1000, run = -1;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "-base") == 0)
      base = std::strtol(argv[i + 1], nullptr, 10);
    else if (std::strcmp(argv[i], "-run") == 0)
      run = std::strtol(argv[i + 1], nullptr, 10);
  }
  char program[PATH_MAX] = {0};
  if (::readlink("/proc/self/exe", program, sizeof program - 1) < 0) program[0] = '\0';

  MapPosixShell shell;
  QvPIMapCtrl control(shell);
  control.Initialize(base, program);
  std::printf("%ld commands\n", control.GetCommandCount());
  MapMenu bar;
  MapMenu *help = bar.InsertPopup(0, "Help", nullptr);
  help->InsertSeparator(0);
  control.InitMenu(base, bar);
  printMenu(bar, 0);
  if (run < 0) return 0;
  ConsoleHost host;
  return control.ExecCommand(run, &host) == MAP_S_OK ? 0 : 1;
}
