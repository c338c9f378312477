// imgswap: rewrites an SGI-RGB image file in the format's big-endian order.
#pragma once

// The program: "imgswap inputfile outputfile". 0 after a conversion; after
// one of its three texts, the number of characters printed; 1 when a row
// cannot be copied or the output cannot be completed.
int imgswapMain(int argc, char **argv);
