// File-system services: the temporary folder, file and folder tests, folder listings by a
// Windows wildcard pattern, and path splitting. Paths are UTF-16 here and UTF-8 on disk. Both
// '/' and '\' separate path parts when a path is split; paths this system builds use '/'.
// Nothing here throws: failures are answered with false or empty results.
#ifndef NQLIB_SFILESYS_H
#define NQLIB_SFILESYS_H

#include "nqlib/siarray.h"
#include "nqlib/swcharstring.h"

namespace NQLib500 {

class NQLIB_API SFileSys {
public:
    enum class Entries { Files, Folders, All };

    /// The folder for temporary files, with a trailing '/': TMPDIR when it is set and not empty,
    /// else "/tmp/".
    static SWCharString getTempDirname();

    static bool exists(const SWCharString& path);
    /// A folder (a link to one counts).
    static bool isDirectory(const SWCharString& path);
    /// A regular file (a link to one counts).
    static bool isFile(const SWCharString& path);

    /// Appends to `names` the names (without folder) of the entries of the folder that match
    /// the pattern, sorted without regard to case; "." and ".." are never listed. A pattern
    /// ending in ".dll" (any case) also matches the same name ending in ".so", so the driver
    /// pattern "zxdb_*.dll" finds the modules "zxdb_x.so"; names are listed as found. False
    /// when the folder cannot be read.
    static bool listDirectory(const SWCharString& folder, const SWCharString& pattern,
                              SIArray<SWCharString>& names, Entries entries = Entries::Files);

    /// Windows wildcards without regard to case: '*' any run of characters, '?' exactly one;
    /// "*.*" matches every name, also names without a dot.
    static bool matchesPattern(std::u16string_view name, std::u16string_view pattern) noexcept;

    /// Splits "C:/dir/sub/name.ext" into the drive ("C:", only for a letter and a colon at the
    /// start), the folder with its trailing separator ("/dir/sub/"), the name ("name") and the
    /// extension from the last dot ("ext" with its dot: ".ext"). Any output may be null.
    static void splitPath(std::u16string_view path, SWCharString* drive, SWCharString* folder,
                          SWCharString* name, SWCharString* extension);
    /// Drive and folder of a path (the folder with its trailing separator); empty for a bare
    /// file name.
    static SWCharString getDirectory(std::u16string_view path);
    /// The name with its extension: the part after the last separator.
    static SWCharString getFileName(std::u16string_view path);
};

/// Appends '/' to a folder text that does not already end in '/' or '\'. An empty text stays
/// empty (it names no folder; a '/' would name the root).
NQLIB_API void AppendSlashToDir(SWCharString& folder);

} // namespace NQLib500

#endif
