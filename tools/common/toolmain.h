// The outermost frame of every program.
#pragma once

// Runs programMain(argc, argv) and answers its status. Memory running out
// that no step of the program caught ends it as a failure does: "memory
// ran out" told, then the pending error as toolEndStatus tells it, status
// TOOL_EXIT_FAILURE, instead of the abort of an exception that leaves main.
int toolRunMain(int (*programMain)(int argc, char **argv), int argc, char **argv);
