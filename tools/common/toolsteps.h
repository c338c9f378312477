// A program's run as a table of named steps over its own run record: each
// step returns false to end the run (after telling why, when it failed).
#pragma once

#include <cstddef>

template <class Run>
struct ToolStep {
  const char *name;  // what the step does, for the reader of the table
  bool (*run)(Run &run);
};

// Runs the steps in order until one returns false.
template <class Run, std::size_t N>
void toolRunSteps(const ToolStep<Run> (&steps)[N], Run &run) {
  for (const ToolStep<Run> &step : steps)
    if (!step.run(run)) return;
}
