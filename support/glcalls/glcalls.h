// The OpenGL libraries (OSMesa, and GLU over it) are loaded when a module
// first calls into them, not as the program starts: a program that never
// draws (the solver among them) never maps them, nor the rasteriser they
// bring. A module that draws links this layer, which defines in it, hidden,
// every OpenGL, GLU and OSMesa function the modules call (glfunctions.inc);
// each finds the library's function at its first call.
//
// A library that cannot be loaded, or that lacks the function, is recorded
// as the pending error, naming the library and the system's reason; the
// call then does nothing and answers 0 (a null context, no list). Asking
// OSMesaGetCurrentContext loads nothing: before the library is in the
// process no context can be current, and the answer is null.
#pragma once

// Loads `library` (a file name, or a name the system's search finds) so
// that the libraries loaded after it find its functions; null after
// recording message 28760 of "qvmsg" with the name and the system's reason.
void *glcallsOpen(const char *library);

// Loads OSMesa and GLU now, for a program that counts what they take before
// it draws; false after recording why one of them cannot be loaded.
bool glcallsLoad(void);

// Whether the OSMesa library is in the process, loaded by this layer or by
// anything else; loads nothing.
bool glcallsOsmesaPresent(void);
