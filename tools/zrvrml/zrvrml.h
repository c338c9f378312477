// zrvrml, the VRML converter: a solution file to a VRML 1.0 world.
#pragma once

// The program; returns the exit status.
int vrmlToolMain(int argc, char **argv);
// The progress callback of the solution read: the program shows none.
void vrmlToolNoProgress(float fraction);
