// A new, empty folder for one test's files, removed with everything in it at the end.
#ifndef ZX_TESTS_TEMPFOLDER_H
#define ZX_TESTS_TEMPFOLDER_H

#include <string>

namespace zxtest {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    /// The folder's path, without a trailing '/'.
    const std::string& path() const { return path_; }
    /// path() + "/" + name
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

} // namespace zxtest

#endif
