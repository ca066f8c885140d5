// Cleaning the game cache: the files of the install folder that downloads and the loader
// made, each made writable and deleted. Failures are ignored; the player asked for a clean
// folder and gets as much of one as the system allows.
#pragma once

#include "Common/Array.h"
#include "Common/WString.h"

namespace Volux {

// The cache files present in the folder, in four groups: the loader library (only while no
// loader file was set, since a set one may live elsewhere and is kept), the fixed names, the
// archives named after resName, and every file whose name begins with resName (any case)
// with an extension of "lod" or one that holds "qod" (any case). A resource name that is not
// a plain file name, or an empty one, adds no names of its own: an empty prefix would match
// every game's archives.
Array<WString> CacheFiles(const char16_t* installFolder, const char16_t* resName, bool loaderFileSet);

// Deletes the cache files; returns how many went.
int CleanCache(const char16_t* installFolder, const char16_t* resName, bool loaderFileSet);

} // namespace Volux
