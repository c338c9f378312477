// Titles of help files: the base help file and title of a help contents
// file, the TITLE element of an HTML page.
#pragma once

#include <string>

#include "qvapi.h"

// From a contents file, the help file its ":Base" line names (inside the
// contents file's folder) and its ":Title"; false unless both are non-empty.
QV_API bool mapReadCntTitles(const std::string &path, std::string *target, std::string *title);
// The text of the page's first TITLE element, leading white space removed;
// false when there is none or it is empty.
QV_API bool mapReadHtmTitles(const std::string &path, std::string *title);
