// What the translators' dialogs share: strings of a plug-in's own table,
// combo items from a table of labels, the output units offered by the unit
// lists, the check of an import file name after its dialog and the question
// before an export overwrites a file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cstring.h"
#include "module.h"
#include "qvapi.h"

// String `id` of the module; empty when it has none.
QV_API std::string dialogLoadString(HINSTANCE module, unsigned id);

// String `id` of the module into a buffer of `size` bytes, cut at a
// character boundary; false (the buffer empty) when the module has none.
QV_API bool dialogLoadStringInto(HINSTANCE module, unsigned id, char *buffer, std::size_t size);

template <std::size_t N>
std::vector<std::string> dialogItems(const char *const (&labels)[N]) {
  return std::vector<std::string>(labels, labels + N);
}

// The unit lists' entries in order: millimetre, centimetre, metre,
// kilometre, inch, foot, mile.
constexpr int kUnitListCount = 7;
constexpr int kUnitListMetres = 2;
// The unit code of a list index; metres for an index outside the list.
QV_API int unitListCode(int index);
// The list index of a unit code; -1 when the list has none.
QV_API int unitListIndex(int code);

// Trims the chosen import file name and checks it: an empty name shows
// string emptyMessage, an extension other than those listed (compared
// without case, the list ends with null) string extensionMessage, both from
// the plug-in's module. 1 when the name passes, else 2 (refused).
QV_API int dialogCheckImportName(CString &fileName, HINSTANCE module,
                                 const char *const *extensions, unsigned emptyMessage,
                                 unsigned extensionMessage);

// True when an export may write the file: it does not exist, or the user
// answers Yes to the question (a ready text, shown with the warning icon).
QV_API bool dialogConfirmOverwrite(const char *fileName, const char *question);
