// Builds an SQLite database from an SQL script: zxdb_sqlite_samplebuilder <script.sql>
// <database>. The database is written under a temporary name and renamed at the end, so that
// a failed build leaves no half-built file behind.
#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <script.sql> <database>\n", argv[0]);
        return 2;
    }
    std::ifstream input(argv[1], std::ios::binary);
    if (!input) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream script;
    script << input.rdbuf();
    std::string target = argv[2];
    std::string building = target + ".building";
    std::remove(building.c_str());
    sqlite3* db = nullptr;
    int rc =
        sqlite3_open_v2(building.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    char* message = nullptr;
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, script.str().c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        std::fprintf(stderr, "building %s failed: %s\n", target.c_str(),
                     message ? message : sqlite3_errmsg(db));
        sqlite3_free(message);
        sqlite3_close(db);
        std::remove(building.c_str());
        return 1;
    }
    sqlite3_close(db);
    if (std::rename(building.c_str(), target.c_str()) != 0) {
        std::fprintf(stderr, "cannot write %s\n", target.c_str());
        std::remove(building.c_str());
        return 1;
    }
    return 0;
}
