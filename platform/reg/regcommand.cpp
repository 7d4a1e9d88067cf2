/*
 * Turns the words of a command line into a Command, or into a CommandFault that tells why they
 * make none. parseCommand builds a Parser for a single run, which goes from left to right:
 * operation, key, options, and last the rules that join several options. Each step writes straight
 * into the caller's Command, so that may be partly filled after a false return. It must also
 * arrive with its default values, because the checks for repeated options read them. When help is
 * set, parsing has stopped early and root is still null. usageText stands apart and only supplies
 * the help texts.
 */
#include "regcommand.h"

#include "regvaluetext.h"
#include "win/utf.h"

#include <array>
#include <optional>
#include <string_view>

namespace zx::reg {

namespace {

// Both spellings lead to the same handle, and Command::rootName gets the long one whichever was
// typed.
struct RootName {
    std::string_view shortName;
    std::string_view longName;
    HKEY root;
};

const std::array<RootName, 3> kRoots{{
    {"HKLM", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {"HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {"HKCR", "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
}};

// Folds only A to Z and uses no locale; other bytes must match exactly. The sizes are compared
// first, so one index serves both texts.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Asked about the first two arguments only. Further on, "/?" is either the parameter of the option
// before it or refused as an unknown option.
bool isHelp(std::string_view argument) {
    return argument == "/?" || argument == "-?" || equalsIgnoringCase(argument, "/h") ||
           equalsIgnoringCase(argument, "-h") || argument == "--help";
}

std::optional<Operation> operationOf(std::string_view word) {
    if (equalsIgnoringCase(word, "add"))
        return Operation::Add;
    if (equalsIgnoringCase(word, "query"))
        return Operation::Query;
    if (equalsIgnoringCase(word, "delete"))
        return Operation::Delete;
    return std::nullopt;
}

const char* nameOf(Operation operation) {
    switch (operation) {
    case Operation::Add:
        return "ADD";
    case Operation::Query:
        return "QUERY";
    case Operation::Delete:
        return "DELETE";
    }
    return "";
}

// "ROOT\path\below": the root and the path without a "\" at either end.
bool parseKey(std::string_view text, Command& command) {
    const size_t slash = text.find('\\');
    const std::string_view rootText = text.substr(0, slash);
    for (const RootName& r : kRoots) {
        if (equalsIgnoringCase(rootText, r.shortName) || equalsIgnoringCase(rootText, r.longName)) {
            command.root = r.root;
            command.rootName = zx::toUtf16(r.longName);
            std::string_view path =
                slash == std::string_view::npos ? std::string_view() : text.substr(slash + 1);
            // The end is trimmed before the front is tested. `HKLM\Software\` gives the path
            // `Software`; `HKLM\\` is trimmed to nothing and means the root; `HKLM\\Software`
            // still has a "\" in front and is refused.
            while (!path.empty() && path.back() == '\\')
                path.remove_suffix(1);
            if (!path.empty() && path.front() == '\\')
                return false;
            command.path = zx::toUtf16(path);
            return true;
        }
    }
    return false;
}

// Which options each operation takes.
struct Allowed {
    // allowedFor fills these by position, so a new member or another order means changing each of
    // its lists. /reg:32 and /reg:64 have no flag, since parseOptions takes them for every
    // operation.
    bool value, defaultValue, allValues, type, data, force, recurse;
};

Allowed allowedFor(Operation operation) {
    switch (operation) {
    case Operation::Add:
        return {true, true, false, true, true, true, false};
    case Operation::Query:
        return {true, true, false, false, false, false, true};
    case Operation::Delete:
        return {true, true, true, false, false, true, false};
    }
    return {};
}

// Keeps references to the caller's objects and must not outlive them. The type name and the data
// wait in members until checkCombination can use them together.
class Parser {
public:
    Parser(const std::vector<std::string>& arguments, Command& command, CommandFault& fault)
        : arguments_(arguments), command_(command), fault_(fault) {}

    bool parse() {
        if (arguments_.empty())
            return failed("Invalid syntax.");
        if (isHelp(arguments_[0])) {
            command_.help = true;
            return true;
        }
        const std::optional<Operation> operation = operationOf(arguments_[0]);
        if (!operation)
            return failed("Invalid syntax: unknown operation '" + arguments_[0] + "'.");
        command_.operation = *operation;
        // Set before the key and the options are looked at, so that a fault in either carries the
        // operation for the usage hint.
        fault_.operation = nameOf(*operation);
        if (arguments_.size() < 2)
            return failed("Invalid syntax: no key given.");
        if (isHelp(arguments_[1])) {
            command_.help = true;
            command_.helpOfOperation = true;
            return true;
        }
        if (!parseKey(arguments_[1], command_))
            return failed("Invalid key name '" + arguments_[1] + "'.");
        if (!parseOptions())
            return false;
        return checkCombination();
    }

private:
    bool failed(std::string text) {
        fault_.text = std::move(text);
        return false;
    }

    // An option that exists but is not allowed for the operation falls through to the last branch,
    // so `reg query KEY /f` gets the same fault as a misspelt option.
    bool parseOptions() {
        const Allowed allowed = allowedFor(command_.operation);
        for (size_t i = 2; i < arguments_.size(); ++i) {
            const std::string& option = arguments_[i];
            // The length test comes first: it makes option[0] valid even for an empty argument,
            // and it keeps "/ve" from matching "v".
            const auto is = [&](std::string_view name) {
                return option.size() == name.size() + 1 && (option[0] == '/' || option[0] == '-') &&
                       equalsIgnoringCase(std::string_view(option).substr(1), name);
            };
            // Moves i on, so that the loop does not read the parameter as an option. In `/v /f`
            // the value is named "/f" and force stays off.
            const auto parameter = [&](std::string& out) {
                if (i + 1 >= arguments_.size())
                    return failed("Invalid syntax: " + option + " needs a parameter.");
                out = arguments_[++i];
                return true;
            };
            bool known = true;
            if (is("v") && allowed.value) {
                if (!choose(Values::Named, option) || !parameter(valueName_))
                    return false;
                command_.valueName = zx::toUtf16(valueName_);
            } else if (is("ve") && allowed.defaultValue) {
                if (!choose(Values::Default, option))
                    return false;
            } else if (is("va") && allowed.allValues) {
                if (!choose(Values::All, option))
                    return false;
            } else if (is("t") && allowed.type) {
                if (!once(typeGiven_, option) || !parameter(typeName_))
                    return false;
            } else if (is("d") && allowed.data) {
                std::string data;
                if (!once(dataGiven_, option) || !parameter(data))
                    return false;
                data_ = zx::toUtf16(data);
            } else if (is("f") && allowed.force) {
                if (!once(command_.force, option))
                    return false;
            } else if (is("s") && allowed.recurse) {
                if (!once(command_.recurse, option))
                    return false;
            } else if (is("reg:32") || is("reg:64")) {
                // A view of 0 means that none was chosen yet, so a second one is refused even when
                // it repeats the first.
                if (command_.view != 0)
                    return failed("Invalid syntax: give /reg:32 or /reg:64 once.");
                command_.view = is("reg:32") ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
            } else {
                known = false;
            }
            if (!known)
                return failed("Invalid syntax: '" + option + "' is not an option of reg " +
                              fault_.operation + ".");
        }
        return true;
    }

    // Values::None doubles as "not chosen yet". Sharing this one field makes /v, /ve and /va
    // exclude each other and also refuses the same one twice.
    bool choose(Values values, const std::string& option) {
        if (command_.values != Values::None)
            return failed("Invalid syntax: " + option + " with another of /v, /ve and /va.");
        command_.values = values;
        return true;
    }

    // For /f and /s, `given` is the Command's own field: if force came in as true, the first /f
    // would count as a repeat.
    bool once(bool& given, const std::string& option) {
        if (given)
            return failed("Invalid syntax: " + option + " given twice.");
        given = true;
        return true;
    }

    // Has to follow the whole option loop, because /d may come before /t and its text cannot be
    // converted until the type is known. Query and delete need no check here, as allowedFor gives
    // them neither option.
    bool checkCombination() {
        if (command_.operation != Operation::Add)
            return true;
        if ((typeGiven_ || dataGiven_) && command_.values == Values::None)
            return failed("Invalid syntax: /t and /d need /v or /ve.");
        if (typeGiven_) {
            // REG_NONE has a name in the type table but is refused here. Names that the message
            // does not list, such as REG_LINK, pass this test and are refused by dataOfText below.
            const std::optional<DWORD> type = typeOfName(typeName_);
            if (!type || *type == REG_NONE)
                return failed("Invalid syntax: '" + typeName_ +
                              "' is not one of REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, "
                              "REG_QWORD and REG_BINARY.");
            command_.type = *type;
        }
        if (command_.values == Values::None)
            return true;
        // Without /t the type is still the Command's default, REG_SZ, and without /d the text is
        // empty. The conversion runs all the same, so a text value gets its terminator and a
        // number becomes 0.
        std::string why;
        if (!dataOfText(command_.type, data_, command_.data, why))
            return failed("Invalid data for " + nameOfType(command_.type) + ": " + why);
        return true;
    }

    const std::vector<std::string>& arguments_;
    Command& command_;
    CommandFault& fault_;
    std::string valueName_;
    std::string typeName_;
    std::u16string data_;
    bool typeGiven_ = false;
    bool dataGiven_ = false;
};

} // namespace

std::u16string Command::keyName() const {
    return path.empty() ? rootName : rootName + u'\\' + path;
}

std::u16string Command::shownValueName() const {
    return values == Values::Named && !valueName.empty() ? valueName
                                                         : std::u16string(u"(Default)");
}

bool parseCommand(const std::vector<std::string>& arguments, Command& command,
                  CommandFault& fault) {
    return Parser(arguments, command, fault).parse();
}

// A change to the options touches three places that must agree: allowedFor, the chain in
// parseOptions and the text here.
std::string usageText(const Operation* operation) {
    const std::string keyHelp =
        "KEY is ROOT\\path: ROOT is HKLM, HKCU or HKCR (or HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER,\n"
        "HKEY_CLASSES_ROOT); quote it, since the shell takes \"\\\" for itself.\n"
        "  /reg:32  the 32-bit view of the registry; /reg:64 (the default) the 64-bit one\n"
        "The registry is kept in the folder ZX_REGISTRY_DIR names (see the README).\n"
        "Exit code: 0 when the operation was done, 1 when it was not.\n";
    if (!operation)
        return "Usage: reg add|query|delete KEY [options]\n"
               "Adds, shows and deletes registry keys and values. reg OPERATION /? tells more.\n" +
               keyHelp;
    switch (*operation) {
    case Operation::Add:
        return "Usage: reg add KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f] [/reg:32 | /reg:64]\n"
               "Creates the key, and sets a value when /v or /ve is given.\n"
               "  /v NAME  the value of that name; /ve the key's default value\n"
               "  /t TYPE  REG_SZ (the default), REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD,\n"
               "           REG_QWORD or REG_BINARY\n"
               "  /d DATA  the data: text; for REG_MULTI_SZ texts separated by \\0; for\n"
               "           REG_DWORD and REG_QWORD a decimal or 0x hexadecimal number; for\n"
               "           REG_BINARY hexadecimal digits\n"
               "  /f       overwrite a value without asking\n" +
               keyHelp;
    case Operation::Query:
        return "Usage: reg query KEY [/v NAME | /ve] [/s] [/reg:32 | /reg:64]\n"
               "Shows the key's values and subkeys.\n"
               "  /v NAME  only the value of that name; /ve only the default value\n"
               "  /s       every key below it too, with its values\n" +
               keyHelp;
    case Operation::Delete:
        return "Usage: reg delete KEY [/v NAME | /ve | /va] [/f] [/reg:32 | /reg:64]\n"
               "Deletes the key with everything below it, or the values given.\n"
               "  /v NAME  the value of that name; /ve the default value; /va every value of\n"
               "           the key (its subkeys stay)\n"
               "  /f       delete without asking\n" +
               keyHelp;
    }
    return {};
}

} // namespace zx::reg
