/*
 * Classifies a path by its file status and leading bytes, without opening it through SQLite, and
 * turns the result into a probe score. dataFileScore() first settles which file a relative path
 * means, then leaves the decision to dataFileKind().
 */
#include "datafile.h"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace zxsqlite {

namespace {

// The closing zero byte belongs to the header and is compared too.
constexpr char kHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                              'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};

} // namespace

DataFileKind dataFileKind(const std::string& path) {
    std::error_code error;
    auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status))
        return DataFileKind::Missing;
    if (!std::filesystem::is_regular_file(status))
        return DataFileKind::Other;
    std::ifstream file(path, std::ios::binary);
    char header[sizeof kHeader] = {};
    file.read(header, sizeof header);
    // A file that cannot be opened also reads 0 bytes, so the size must confirm that it is empty;
    // an unreadable file of 4096 bytes is Other.
    if (file.gcount() == 0 && std::filesystem::file_size(path, error) == 0 && !error)
        return DataFileKind::Empty;
    if (file.gcount() == sizeof header && std::memcmp(header, kHeader, sizeof header) == 0)
        return DataFileKind::Database;
    return DataFileKind::Other;
}

uint32_t dataFileScore(TextView path, const DbChar* currentDirectory) {
    if (path.empty() || startsWithNoCase(path, u"file:"))
        return 0;
    std::filesystem::path file(toUtf8(path));
    TextView directory = viewOf(currentDirectory);
    // Without a directory, a relative path is left to the process's own working directory.
    if (file.is_relative() && !directory.empty())
        file = std::filesystem::path(toUtf8(directory)) / file;
    switch (dataFileKind(file.string())) {
    case DataFileKind::Database:
        return 100;
    case DataFileKind::Missing: {
        Text name = fromUtf8(file.filename().string());
        for (const char16_t* extension : {u".db", u".sqlite", u".sqlite3"}) {
            if (endsWithNoCase(name, extension))
                return 10;
        }
        return 0;
    }
    default:
        return 0;
    }
}

} // namespace zxsqlite
