// Driver search paths: folders separated by ";", each of which may name environment variables
// as %NAME%. Turns such a text into a list of folders, lists the files on a search path and
// builds the default search path.
#ifndef ZXQE_DBDLL_SEARCHPATH_H
#define ZXQE_DBDLL_SEARCHPATH_H

#include "nqlib/swcharstring.h"
#include "win/hresult.h"

#include <vector>

using SearchFolderList = std::vector<NQLib500::SWCharString>;

// Replaces every reference %NAME% by the variable's value (empty when it is not set), and
// expands the result again while it still holds a "%". An empty reference "%%" is dropped. The
// expansion ends after a pass that changes nothing, or after a fixed number of passes, so a
// variable whose value refers to itself, or a cycle of variables, cannot keep it going.
void ExpandSearchPathVariables(const NQLib500::SWCharString& text,
                               NQLib500::SWCharString& expanded);

// Appends the folders of the search path to the list, in order, each ending in a separator
// ("/" is added to one that ends in neither "/" nor "\"); empty pieces are skipped. Returns 0.
uint32_t SplitSearchPath(const NQLib500::SWCharString& searchPath, SearchFolderList& folders);

// Appends folder plus file name of every file matching the pattern (Windows wildcards) in each
// folder of the search path that exists, folders in order. E_INVALIDARG for an empty pattern or
// search path, else S_OK (also when nothing was found or a folder cannot be listed).
HRESULT FindFilesOnSearchPath(const NQLib500::SWCharString& pattern,
                              const NQLib500::SWCharString& searchPath, SearchFolderList& files);

// The main program's folder, then ";" and the folder of the module when one is given; a part
// that cannot be read is left out with its ";".
void GetDefaultSearchPath(NQLib500::SWCharString& searchPath, HMODULE module);

// The folder of the module's file (null: the main program) with its trailing separator;
// E_UNEXPECTED with an empty result when the file name cannot be read.
HRESULT GetModuleDirectoryOfHandle(HMODULE module, NQLib500::SWCharString& folder);

// The file name with its extension: the part after the last separator.
NQLib500::SWCharString GetFileNamePart(const NQLib500::SWCharString& path);

#endif
