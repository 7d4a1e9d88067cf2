// A benchmark's SQLite database: a file built by the statements in a temporary folder of its
// own (under TMPDIR), removed with the folder at the end. The path is empty when building it
// failed.
#ifndef ZX_BENCH_BENCHDATABASE_H
#define ZX_BENCH_BENCHDATABASE_H

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace zxbench {

class BenchDatabase {
public:
    BenchDatabase(const std::string& fileName, const std::string& statements) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zxqe_bench_XXXXXX";
        if (!mkdtemp(pattern.data()))
            return;
        folder_ = pattern;
        path_ = folder_ + "/" + fileName;
        sqlite3* db = nullptr;
        char* message = nullptr;
        if (sqlite3_open(path_.c_str(), &db) != SQLITE_OK ||
            sqlite3_exec(db, statements.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            std::fprintf(stderr, "building the database failed: %s\n",
                         message ? message : sqlite3_errmsg(db));
            std::remove(path_.c_str());
            path_.clear();
        }
        sqlite3_free(message);
        sqlite3_close(db);
    }
    ~BenchDatabase() {
        if (!path_.empty())
            std::remove(path_.c_str());
        if (!folder_.empty())
            rmdir(folder_.c_str());
    }
    BenchDatabase(const BenchDatabase&) = delete;
    BenchDatabase& operator=(const BenchDatabase&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string folder_;
    std::string path_;
};

} // namespace zxbench

#endif
