/*
 * Reads the command line from left to right and either yields the one optional argument or prints
 * a message and returns the exit code to end with.
 */
#include "exampleargs.h"

#include <cstdio>
#include <string_view>

namespace zxexample {

namespace {

// Tells what is wrong with the argument: "<program>: <what> '<argument>'" and the usage.
int wrong(const std::string& program, const char* what, std::string_view argument,
          const char* usage) {
    // A string_view need not end in a zero, so its length is passed along.
    std::fprintf(stderr, "%s: %s '%.*s'\n%s", program.c_str(), what, int(argument.size()),
                 argument.data(), usage);
    return kWrongArguments;
}

} // namespace

std::optional<int> readArguments(int argc, char** argv, const char* usage,
                                 std::optional<std::string>& argument) {
    // The program's file name, without its folder.
    std::string_view path(argc > 0 ? argv[0] : "example");
    // Without a slash, rfind returns npos, and adding 1 wraps to 0, which keeps the whole name.
    const std::string program(path.substr(path.rfind('/') + 1));
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word(argv[i]);
        if (!optionsEnded && (word == "--help" || word == "-h")) {
            std::fputs(usage, stdout);
            return 0;
        }
        if (!optionsEnded && word == "--") {
            optionsEnded = true;
            continue;
        }
        // A lone "-" counts as an argument, and after "--" so does a word like "-x".
        if (!optionsEnded && word.size() > 1 && word[0] == '-')
            return wrong(program, "unknown option", word, usage);
        // The caller has to pass `argument` empty, or the first word already counts as a second
        // one.
        if (argument)
            return wrong(program, "one argument at most, not also", word, usage);
        argument = std::string(word);
    }
    return std::nullopt;
}

} // namespace zxexample
