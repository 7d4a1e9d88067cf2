/*
 * File steps of the generators: taking a number out of a file name, reading an input whole and
 * replacing an output through a temporary file. The functions share no state and answer a failure
 * with false. Only writeFile also prints a message; the others leave that to the caller.
 */
#include "generatorfiles.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace zx::strgen {

bool numberFromFileName(const std::filesystem::path& path, std::string_view extension,
                        uint32_t maxNumber, uint32_t& number) {
    const std::string stem = path.stem().string();
    const size_t underscore = stem.rfind('_');
    constexpr size_t kMaxDigits = 9; // so the value cannot overflow before it is compared
    // The extension is compared with its dot. "a_b_007.txt" with ".txt" gives 7: the last '_'
    // counts, and leading zeros use up digits but are accepted.
    if (path.extension() != extension || underscore == std::string::npos ||
        underscore + 1 == stem.size() || stem.size() - underscore - 1 > kMaxDigits) {
        return false;
    }
    uint32_t value = 0;
    for (size_t i = underscore + 1; i < stem.size(); ++i) {
        if (stem[i] < '0' || stem[i] > '9') {
            return false;
        }
        value = value * 10 + uint32_t(stem[i] - '0');
    }
    if (value == 0 || value > maxNumber) {
        return false;
    }
    number = value;
    return true;
}

bool readFile(const std::filesystem::path& path, std::string& content) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    // An empty file sets the fail bit of buffer, not of in, so it still counts as read, with empty
    // content.
    std::ostringstream buffer;
    buffer << in.rdbuf();
    content = std::move(buffer).str();
    return !in.bad();
}

bool writeFile(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::path temp = path;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << content;
        // Closing flushes what is still buffered, so a late write error shows in the test below,
        // before the rename replaces the target.
        out.close();
        if (!out) {
            std::fprintf(stderr, "%s: cannot write the file\n", temp.c_str());
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), ec.message().c_str());
        return false;
    }
    return true;
}

} // namespace zx::strgen
