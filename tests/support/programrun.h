// Runs a program to its end as a user of it would, with given input, and keeps what it wrote:
//
//   const zxtest::ProgramRun run = zxtest::runProgram(u"REGSVR32.EXE", {"/u", path});
//   EXPECT_EQ(run.exitCode, 0u);
//   EXPECT_EQ(run.standardOutput, "...");
#ifndef ZX_TESTS_PROGRAMRUN_H
#define ZX_TESTS_PROGRAMRUN_H

#include "win/wintypes.h"

#include <string>
#include <vector>

namespace zxtest {

struct ProgramRun {
    DWORD exitCode = 0xFFFFFFFF;
    std::string standardOutput;
    std::string standardError;
    std::string output; // both, the standard output first
};

/// Starts the program as the platform layer finds it (ZxStartProgram, win/program.h) with the
/// arguments and `input` on its standard input, and waits for it.
ProgramRun runProgram(const std::u16string& program, const std::vector<std::string>& arguments,
                      const std::string& input = {});

/// Runs the program file as a user whom a folder's permissions keep out: when this process runs
/// as root (whom they do not keep out), as the user "nobody"; otherwise as this user. It gets
/// this process's environment.
ProgramRun runProgramUnprivileged(const std::string& file,
                                  const std::vector<std::string>& arguments);

/// Whether runProgramUnprivileged runs as another user (this process is root and may become
/// "nobody").
bool unprivilegedIsAnotherUser();
/// Whether a folder's permissions keep out what runProgramUnprivileged runs: false only for
/// root that cannot become another user (as in some containers); tests that need it skip then.
bool unprivilegedIsKeptOut();

} // namespace zxtest

#endif
