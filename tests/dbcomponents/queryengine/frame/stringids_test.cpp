// Every string id that the code loads has a text in the string table. The sources are read for
// the calls of the loading routines that name an id as a number or as a constant of the same
// file ("constexpr uint32_t kName = 132;"); id 0 means "no message".
#include "zxqe_strings.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A loading routine and the position of its id argument.
struct Loader {
    const char* name;
    size_t idArgument;
};

const Loader kLoaders[] = {
    {"loadString", 1},    // ResDllManager::loadString(text, id, language)
    {"LoadString", 0},    // SResCollection::LoadString(id, lcid, text)
    {"LoadQEMessage", 0}, // LoadQEMessage(id, session)
    {"loadQEMessage", 1}, // QEBase::loadQEMessage(text, id, inSessionLanguage)
    {"SetQEError", 3},    // SetQEError(file, line, hr, id, ...)
};

bool isIdentifierChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The arguments of the call whose opening parenthesis is at open, split at top-level commas.
std::vector<std::string> argumentsAt(const std::string& text, size_t open) {
    std::vector<std::string> args(1);
    int depth = 0;
    for (size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            const size_t end = text.find(c, i + 1);
            if (end == std::string::npos)
                break;
            args.back() += text.substr(i, end - i + 1);
            i = end;
            continue;
        }
        if (c == '(' && depth++ == 0)
            continue;
        if (c == ')' && --depth == 0)
            return args;
        if (c == ',' && depth == 1) {
            args.emplace_back();
            continue;
        }
        args.back() += c;
    }
    return {};
}

std::string trimmed(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r\n");
    const size_t e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// id -> where it is loaded
std::map<uint32_t, std::string> loadedIds() {
    std::map<uint32_t, std::string> ids;
    const fs::path root(ZX_SOURCE_DIR);
    for (const char* dir : {"dbcomponents", "dbdll", "shared", "drivers", "examples"}) {
        if (!fs::exists(root / dir))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / dir)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".c"))
                continue;
            std::ifstream in(entry.path());
            std::stringstream buffer;
            buffer << in.rdbuf();
            const std::string text = buffer.str();
            std::map<std::string, std::string> constants;
            static const std::regex constant(
                R"(constexpr\s+[A-Za-z_0-9:]+\s+(\w+)\s*=\s*(\d+)\s*;)");
            for (std::sregex_iterator m(text.begin(), text.end(), constant), end; m != end; ++m)
                constants[(*m)[1]] = (*m)[2];
            for (const Loader& loader : kLoaders) {
                const std::string name = loader.name;
                for (size_t at = text.find(name); at != std::string::npos;
                     at = text.find(name, at + 1)) {
                    const size_t open = text.find_first_not_of(" \t\r\n", at + name.size());
                    if ((at > 0 && isIdentifierChar(text[at - 1])) || open == std::string::npos ||
                        text[open] != '(')
                        continue;
                    const std::vector<std::string> args = argumentsAt(text, open);
                    if (args.size() <= loader.idArgument)
                        continue;
                    std::string arg = trimmed(args[loader.idArgument]);
                    if (const auto it = constants.find(arg); it != constants.end())
                        arg = it->second;
                    if (arg.empty() || arg.find_first_not_of("0123456789") != std::string::npos)
                        continue;
                    const uint32_t id = uint32_t(std::stoul(arg));
                    if (id != 0)
                        ids.emplace(id, fs::relative(entry.path(), root).string());
                }
            }
        }
    }
    return ids;
}

TEST(StringIds, EveryIdTheCodeLoadsHasAText) {
    const std::map<uint32_t, std::string> ids = loadedIds();
    ASSERT_FALSE(ids.empty()) << "the scan found no loading call at all";
    for (const auto& [id, where] : ids)
        EXPECT_NE(nullptr, zxqeFindString(1033, id)) << "id " << id << " loaded in " << where;
}

} // namespace
