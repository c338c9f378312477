// Messages in tests, taken from the catalogue without formatting a template
// with arguments it was not given: that would read variadic arguments that
// were never passed, which happens to work under one compiler and not another.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvmessage.h"

// The fixed texts of a template between its argument references, with
// "% ", "%!", "%%" and "%." turned into their characters.
inline std::vector<std::string> qvMessagePieces(const std::string &tmpl) {
  std::vector<std::string> pieces(1);
  for (size_t i = 0; i < tmpl.size(); ++i) {
    if (tmpl[i] != '%' || i + 1 == tmpl.size()) {
      pieces.back() += tmpl[i];
      continue;
    }
    const char next = tmpl[i + 1];
    if (next == ' ' || next == '!' || next == '%' || next == '.') {
      pieces.back() += next;
      ++i;
      continue;
    }
    // A reference: %N or %NN, then an optional !conversion!.
    i += (i + 2 < tmpl.size() && tmpl[i + 2] >= '0' && tmpl[i + 2] <= '9') ? 2 : 1;
    if (i + 1 < tmpl.size() && tmpl[i + 1] == '!') i = tmpl.find('!', i + 2);
    if (i == std::string::npos) break;
    pieces.emplace_back();
  }
  return pieces;
}

// The text of message `number` of catalogue `key`, which must take no
// arguments (a failure is recorded, and "" returned, when it does).
inline std::string qvMessageText(const char *key, int number) {
  const std::string tmpl = messageTextLookup(key, number);
  if (qvMessagePieces(tmpl).size() != 1) {
    ADD_FAILURE() << "message " << key << " " << number << " takes arguments: " << tmpl;
    return "";
  }
  return messageFormat(key, number);
}

// Whether `text` is message `number` of catalogue `key` with any arguments
// (prefixOnly: whether it begins with it, as a last error with ": reason" after).
inline bool qvMessageMatches(const std::string &text, const char *key, int number,
                             bool prefixOnly = false) {
  const std::string tmpl = messageTextLookup(key, number);
  if (tmpl.empty()) return false;
  const std::vector<std::string> pieces = qvMessagePieces(tmpl);
  if (text.compare(0, pieces[0].size(), pieces[0]) != 0) return false;
  size_t at = pieces[0].size();
  if (pieces.size() == 1) return prefixOnly || at == text.size();
  // Each argument stands for any text: the middle pieces are found leftmost.
  for (size_t k = 1; k + 1 < pieces.size(); ++k) {
    at = text.find(pieces[k], at);
    if (at == std::string::npos) return false;
    at += pieces[k].size();
  }
  const std::string &last = pieces.back();
  if (prefixOnly) return text.find(last, at) != std::string::npos;
  return text.size() >= at + last.size() && text.compare(text.size() - last.size(), last.size(), last) == 0;
}

// Whether the last error's text is message `number` of catalogue `key`, with any
// arguments and any reason after it.
inline bool qvLastErrorIs(const char *key, int number) {
  return qvMessageMatches(messageGetLastError(), key, number, true);
}
