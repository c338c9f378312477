// Captures what a print function writes, and feeds text to a scan function.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

template <class Write>
std::string printed(Write write) {
  char *buffer = nullptr;
  std::size_t size = 0;
  FILE *f = open_memstream(&buffer, &size);
  write(f);
  std::fclose(f);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

template <class Read>
auto scanned(const std::string &text, Read read) {
  std::string copy = text;
  FILE *f = fmemopen(copy.data(), copy.size(), "r");
  auto result = read(f);
  std::fclose(f);
  return result;
}
