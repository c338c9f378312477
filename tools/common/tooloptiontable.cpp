// The value words of an option, read through the shared number readers.
#include "tooloptiontable.h"

#include "tooloptions.h"

const char *ToolOptionWords::next() {
  // This is the one place that sets missing_. The word-by-word readers then return false without a
  // recorded error, and toolScanOptions tells a missing value from a refused one by this flag.
  if (next_ >= argc_) {
    missing_ = true;
    return nullptr;
  }
  return argv_[next_++];
}

bool ToolOptionWords::integer(long min, long max, int *out) {
  const char *word = next();
  return word && toolReadInt(option(), badMessage_, word, min, max, out);
}

bool ToolOptionWords::integers(int count, long min, long max, int *out) {
  // With three values wanted and two words left, the loop stores two numbers and the third next()
  // sets missing_. A bad word among those two is refused first.
  if (argc_ - next_ < count) {
    // Too few: the words there are are read in order, then the missing one.
    for (int i = 0; i < count; ++i)
      if (!integer(min, max, &out[i])) return false;
  }
  char **words = argv_ + next_;
  next_ += count;
  return toolReadInts(option(), badMessage_, words, count, min, max, out) != 0;
}

bool ToolOptionWords::real(double min, double max, float *out) {
  const char *word = next();
  return word && toolReadFloatAsFloat(option(), badMessage_, word, min, max, out);
}

bool ToolOptionWords::reals(int count, double min, double max, float *out) {
  for (int i = 0; i < count; ++i)
    if (!real(min, max, &out[i])) return false;
  return true;
}

bool ToolOptionWords::text(std::string *out) {
  const char *word = next();
  if (word) *out = word;
  return word != nullptr;
}

// The end word is taken but not stored, so used() counts it and the scan steps past it.
void ToolOptionWords::wordsUntil(const char *end, std::vector<std::string> *out) {
  out->clear();
  while (peek() && std::strcmp(peek(), end) != 0) out->push_back(next());
  if (peek()) next();
}
