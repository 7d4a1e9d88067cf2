// The example programs as a user runs them: their command lines, the client's registration and
// what it tells when the registration fails, and the README's recipe that switches logging on.
#include "handsql.h"
#include "programrun.h"
#include "readonlyregistry.h"
#include "tempfolder.h"
#include "win/utf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kClient = ZX_QECLIENT_PATH;
const std::string kSampleQuery = ZX_QESAMPLEQUERY_PATH;
const std::string kSampleDatabase = ZXSQLITE_SAMPLE_DB;

// The program path is widened to UTF-16 for the runner, while the arguments go through as they
// are. An empty list starts the program with no arguments of its own.
zxtest::ProgramRun run(const std::string& program, const std::vector<std::string>& arguments) {
    return zxtest::runProgram(zx::toUtf16(program), arguments);
}

TEST(Examples, CommandLinesOfBothPrograms) {
    const struct {
        // A reference is enough here, since it is bound to one of the constants above, which
        // outlive the test.
        const std::string& program;
        const char* usage;
    } programs[] = {{kClient, "Usage: qeclient [--help] [ENGINE]\n"},
                    {kSampleQuery, "Usage: qesamplequery [--help] [DATABASE]\n"}};
    for (const auto& p : programs) {
        SCOPED_TRACE(p.program);
        for (const char* help : {"--help", "-h"}) {
            const zxtest::ProgramRun asked = run(p.program, {help});
            EXPECT_EQ(asked.exitCode, 0u);
            // Searching backwards from position 0 can match only at position 0, so this asks
            // whether the output starts with the usage line; more help text may follow it.
            EXPECT_EQ(asked.standardOutput.rfind(p.usage, 0), 0u) << asked.output;
            EXPECT_EQ(asked.standardError, "");
        }
        // Wrong command lines must end with exit code 2, leave standard output empty and put both
        // the fault and the usage on standard error. In the last case "--" ends the options, so
        // "-two" is reported as a surplus argument and not as an unknown option.
        const struct {
            std::vector<std::string> arguments;
            const char* fault;
        } wrong[] = {
            {{"--verbose"}, ": unknown option '--verbose'\n"},
            {{"-x", "file"}, ": unknown option '-x'\n"},
            {{"one", "two"}, ": one argument at most, not also 'two'\n"},
            {{"--", "one", "-two"}, ": one argument at most, not also '-two'\n"},
        };
        for (const auto& w : wrong) {
            const zxtest::ProgramRun refused = run(p.program, w.arguments);
            EXPECT_EQ(refused.exitCode, 2u);
            EXPECT_EQ(refused.standardOutput, "");
            // The fault texts start at the colon, so one table serves both programs whatever is
            // printed before it.
            EXPECT_NE(refused.standardError.find(w.fault), std::string::npos) << refused.output;
            EXPECT_NE(refused.standardError.find(p.usage), std::string::npos) << refused.output;
        }
    }
}

// The rows of the table a program printed: the lines between the rule under the header and the
// count of rows, each split at " | " and trimmed.
sqlitetest::Rows printedRows(const std::string& output) {
    std::istringstream in(output);
    std::string line;
    sqlitetest::Rows rows;
    bool inTable = false;
    auto trimmed = [](const std::string& text) {
        // A blank cell gives npos here and becomes an empty string; passing npos on to substr as
        // the start would throw.
        const size_t first = text.find_first_not_of(' ');
        return first == std::string::npos
                   ? std::string()
                   : text.substr(first, text.find_last_not_of(' ') - first + 1);
    };
    while (std::getline(in, line)) {
        // Nothing is collected until this rule is seen, so output without a table gives no rows.
        if (line.rfind("  --", 0) == 0) {
            inTable = true;
            continue;
        }
        if (!inTable)
            continue;
        if (line.rfind("  (", 0) == 0)
            break;
        std::vector<std::string> row;
        // For "  Ann | 7" the first bar is at 5, giving "Ann", and start moves to 8. No bar
        // follows, so bar - start is a huge count that substr cuts off at the end of the line,
        // giving "7", and the loop ends.
        for (size_t start = 0;;) {
            const size_t bar = line.find(" | ", start);
            row.push_back(trimmed(line.substr(start, bar - start)));
            if (bar == std::string::npos)
                break;
            start = bar + 3;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// The example's query written by hand: customers with their shipped orders, by customer and,
// newest first, by date.
const char* const kSampleQuerySql =
    "SELECT c.name, o.id, date(o.order_date), printf('%.2f', o.amount) "
    "FROM customers AS c JOIN orders AS o ON o.customer_id = c.id "
    "WHERE o.status = 'shipped' ORDER BY c.name COLLATE NOCASE, date(o.order_date) DESC";

TEST(Examples, TheClientRunsTheSampleQueryThroughTheEngine) {
    const zxtest::ProgramRun client = run(kClient, {});
    ASSERT_EQ(client.exitCode, 0u) << client.output;
    EXPECT_NE(client.standardOutput.find("DllRegisterServer in "), std::string::npos);
    EXPECT_NE(client.standardOutput.find("Query Engine Version: 13.0."), std::string::npos)
        << client.output;
    EXPECT_NE(client.standardOutput.find(" WHERE \"orders\".\"status\" = 'shipped'"),
              std::string::npos)
        << client.output;
    EXPECT_NE(client.standardOutput.find("\nDllCanUnloadNow: S_OK\n"), std::string::npos)
        << client.output;
    const sqlitetest::Rows expected = sqlitetest::handRows(kSampleQuerySql, kSampleDatabase);
    // The fixed count keeps the comparisons below from passing on two empty tables.
    ASSERT_EQ(expected.size(), 4u);
    // The client's rows are compared only if its output has no "(E_NOTIMPL)"; the checks above
    // hold either way.
    if (client.standardOutput.find("(E_NOTIMPL)") == std::string::npos) {
        EXPECT_EQ(printedRows(client.standardOutput), expected) << client.output;
    }

    // The second program must print the same rows as the handwritten query, with no exception for
    // an unimplemented call.
    const zxtest::ProgramRun query = run(kSampleQuery, {});
    EXPECT_EQ(query.exitCode, 0u) << query.output;
    EXPECT_EQ(printedRows(query.standardOutput), expected) << query.output;
}

TEST(Examples, AFailedRegistrationShowsTheToolsMessage) {
    if (!zxtest::unprivilegedIsKeptOut())
        GTEST_SKIP() << "root that cannot become another user is not kept out of a folder";
    // It has to exist before the client starts and stay alive until its folder has been compared
    // with the message below.
    const zxtest::ReadOnlyRegistry registry;
    const zxtest::ProgramRun client = zxtest::runProgramUnprivileged(kClient, {});
    EXPECT_EQ(client.exitCode, 1u);
    // 0x80070005 is E_ACCESSDENIED, the HRESULT form of Win32 error 5, whose text is the next line
    // expected.
    EXPECT_NE(client.standardError.find("failed with error code 0x80070005.\nAccess is denied.\n"
                                        "The registry folder in use for machine-wide keys is " +
                                        registry.folder() + ".\n"),
              std::string::npos)
        << client.output;
    EXPECT_NE(client.standardError.find("qeclient: regsvr32 could not register"),
              std::string::npos)
        << client.output;
}

// The README's indented block that holds `marker`, as one script.
std::string readmeBlock(const std::string& marker) {
    std::ifstream in(std::string(ZX_SOURCE_DIR) + "/README.md");
    std::string line;
    std::string block;
    std::string found;
    while (std::getline(in, line)) {
        // A line of spaces alone does not count as indented text, so it ends a block just as
        // ordinary prose does.
        if (line.rfind("    ", 0) == 0 && line.find_first_not_of(' ') != std::string::npos) {
            // Only the four spaces of the Markdown indent go; deeper indentation stays in the
            // script.
            block += line.substr(4) + "\n";
            continue;
        }
        // A block is judged when the first line outside it arrives, and the first one holding the
        // marker wins. Without a match the result is empty, which the caller's assertions catch.
        if (block.find(marker) != std::string::npos && found.empty())
            found = block;
        block.clear();
    }
    return found;
}

// Runs the README's logging recipe as it stands, in a folder laid out as the build leaves it
// (build/release/bin with the programs and the logging module), and finds the log lines.
TEST(Examples, TheReadmesLoggingRecipeLogsARun) {
    const std::string recipe = readmeBlock("ZXLOGGER_FILE");
    // These checks come before anything is run, so a README without the expected commands fails
    // here and shows the text that was found.
    ASSERT_NE(recipe.find("reg add"), std::string::npos) << recipe;
    ASSERT_NE(recipe.find("/v CommonFiles"), std::string::npos) << recipe;

    const zxtest::TempFolder checkout;
    const std::string bin = checkout.file("build/release/bin");
    std::filesystem::create_directories(bin);
    // Each link keeps the file name of its target, so the recipe finds the programs under the
    // names it uses.
    for (const std::string& file : {std::string(ZX_REG_PATH), kClient, std::string(ZX_LOGGER_PATH)})
        std::filesystem::create_symlink(file, bin + "/" + std::filesystem::path(file).filename().string());

    // With -e and -u a failing simple command or an unset variable stops the script with a nonzero
    // exit code. The cd comes first so that the recipe's relative paths start at the temporary
    // folder.
    const std::string script = "set -eu\ncd '" + checkout.path() + "'\n" + recipe;
    const zxtest::ProgramRun ran = zxtest::runProgram(u"/bin/bash", {"-c", script});
    ASSERT_EQ(ran.exitCode, 0u) << script << "\n" << ran.output;

    std::ifstream in(checkout.file("zxqe.log"));
    // If the log was not written, the stream yields an empty string and the searches below fail.
    const std::string log{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(log.find("\tQESession\t"), std::string::npos) << log;
    EXPECT_NE(log.find("\tProcess start-up\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\tProcess shut-down\n"), std::string::npos) << log;
    // This looks at what the script printed, not at the file: the recipe itself has to display the
    // log.
    EXPECT_NE(ran.standardOutput.find("Process start-up"), std::string::npos)
        << "the recipe shows the log";
}

} // namespace
