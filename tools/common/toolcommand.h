// Commands a program prints for the user to run: after an interrupt, the
// command that goes on with the work.
#pragma once

#include <string>
#include <vector>

// The words as one line a shell reads back: words with other characters
// than letters, digits and "_-.,/:=+@%" are put in single quotes.
std::string toolShellLine(const std::string &program, const std::vector<std::string> &words);
// A number as an option's word: the shortest of "%g" that reads back as
// the same number to six significant digits ("9.5", "20", "0.25").
std::string toolNumberWord(double value);
