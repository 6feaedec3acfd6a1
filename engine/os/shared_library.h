#pragma once

#include <string>

namespace formlet {

// Opens the shared library `fileName` for the rest of the process: first from the directory
// this library (or program) was loaded from, where the build tree and an install keep the
// libraries together, then wherever the dynamic loader finds it. Returns nullptr and says why
// in `failure` when neither can be opened.
void* OpenLibraryBesideOwn(const std::string& fileName, std::string& failure);

// The address of the symbol `name` that `library` (a handle OpenLibraryBesideOwn gave)
// defines, or nullptr when it defines none.
void* LibrarySymbol(void* library, const char* name);

}  // namespace formlet
