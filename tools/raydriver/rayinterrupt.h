// What an interrupt of zrray or zrrayf keeps and tells, from the run's
// state (raystate.h): the rows kept for "-recover", the pictures finished
// and left, the list of the frames left and the command that goes on. The
// signals themselves, and what a handler may do at once, are raystop's.
#pragma once

#include <string>

// Where an interrupted image's rows are kept: zrray's as an SGI-RGB image
// that "-recover" takes, zrrayf's values in a file of the output's kind.
std::string rayKeptName(const std::string &image);
// Whether the frames are read as they come (a list on standard input or a
// pipe), not known ahead.
bool rayStreamedFrames();
// Readies what a second interrupt does at once in the image being traced:
// the rows written whole so far kept, unless no row of this run is traced
// yet and the partial image given still holds them; then the same lines as
// a first interrupt's, with the command that goes on.
void rayPrepareSecondStop();
// Readies what an interrupt between two images does: the first is taken as
// the next image begins (rayStopBetweenImages), unless the frames come from
// a stream, whose next number may be long in coming: that one ends at once,
// with the command that reads the stream again. A second ends at once.
void rayPrepareStopBetweenImages();
// The first interrupt, taken between rows: the rows so far kept where
// "-recover" takes them, what was kept and what is left told, and the
// command that continues; then the end with status 1.
[[noreturn]] void rayStopTracing();
// The interrupt taken between two images, as the next one begins: the
// images finished, the pictures left and the command that makes them.
[[noreturn]] void rayStopBetweenImages();
// A row the output cannot take (a full disk, errno `reason`): zrray's rows
// flushed before it are a readable image, kept where an interrupt keeps
// them for "-recover"; then what is left and the command that goes on.
[[noreturn]] void rayRowNotWritten(int reason);
