// imgswap: rewrites an SGI-RGB image file in the format's big-endian order.
#pragma once

// The program: "imgswap inputfile outputfile". 0 after a conversion. Every
// failure is told on standard error: after one of its three fixed texts the
// status is the number of characters of that text; a row that cannot be
// copied, an output that is the input file itself (by identity), or an
// output that cannot be completed, gives status 1. The
// reason (the library's or the system's) follows on a line of its own.
int imgswapMain(int argc, char **argv);
