// The command line of the benchmarks that run the programs: "--name value"
// pairs read through one table, as the programs read theirs.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace benchOptions {

struct Option {
  const char *name;                            // with its dashes: "--steps"
  std::function<void(const char *value)> take;  // stores the value
};

// Reads the "--name value" pairs of the command line through `options`.
// -1 when every pair was read; otherwise the status to exit with, told on
// stderr: a word without a value prints `usage` (0 for a lone --help, else
// 2), a name the table does not hold "<program>: unknown option NAME" (2).
inline int parse(int argc, char **argv, const char *program, const char *usage,
                 const std::vector<Option> &options) {
  for (int i = 1; i < argc; i += 2) {
    const std::string word = argv[i];
    if (i + 1 == argc) {
      std::fputs(usage, stderr);
      return word == "--help" ? 0 : 2;
    }
    const Option *found = nullptr;
    for (const Option &option : options)
      if (word == option.name) found = &option;
    if (!found) {
      std::fprintf(stderr, "%s: unknown option %s\n", program, argv[i]);
      return 2;
    }
    found->take(argv[i + 1]);
  }
  return -1;
}

}  // namespace benchOptions
