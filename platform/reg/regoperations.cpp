/*
 * Carries out a parsed Command on the registry and returns the exit code. Each operation opens
 * what it needs in the command's view and ends in done() or failed(), which turn the last status
 * into output and 0 or 1; a cancelled question returns 1 as well. Adding, and deleting all values,
 * go through inTransaction, and the question comes before it, so no transaction is open while the
 * tool waits for an answer. Queries collect a key's values and subkeys in vectors through valuesOf
 * and subkeysOf. CRegKey locals close their handles when they leave scope.
 */
#include "regoperations.h"

#include "atl/regkey.h"
#include "regvaluetext.h"
#include "toolmessages.h"
#include "win/casefold.h"
#include "win/utf.h"

#include <cstdio>
#include <string>
#include <vector>

namespace zx::reg {

namespace {

constexpr const char* kNotFound =
    "ERROR: The system was unable to find the specified registry key or value.\n";

void print(const std::u16string& text) {
    std::fputs(zx::toUtf8(text).c_str(), stdout);
}

// Tells why the registry call failed; the exit code of a failure.
int failed(const Command& command, LSTATUS status) {
    // A missing key and a missing value end here alike. runQuery also passes this status itself
    // when a search with /s shows nothing.
    if (status == ERROR_FILE_NOT_FOUND) {
        std::fputs(kNotFound, stderr);
        return 1;
    }
    std::fprintf(stderr, "ERROR: %s\n%s", zx::tools::systemMessage(DWORD(status)).c_str(),
                 zx::tools::registryFolderNote(command.root, command.view, DWORD(status)).c_str());
    return 1;
}

int done() {
    std::puts("The operation completed successfully.");
    return 0;
}

// Asks the question unless /f was given; false when the answer is not yes.
bool confirmed(const Command& command, const std::u16string& question) {
    if (command.force)
        return true;
    print(question + u" (Yes/No)? ");
    // The question ends without a line break, so it could stay in the buffer while fgets waits.
    std::fflush(stdout);
    char answer[64] = {};
    // The end of the input leaves an empty word, which counts as no: with nothing to read, an
    // operation without /f is cancelled.
    if (!std::fgets(answer, sizeof answer, stdin))
        answer[0] = 0;
    std::string word(answer);
    while (!word.empty() && (word.back() == '\n' || word.back() == '\r' || word.back() == ' '))
        word.pop_back();
    for (char& c : word)
        c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    if (word == "yes" || word == "y")
        return true;
    std::puts("The operation was cancelled.");
    return false;
}

LSTATUS openKey(const Command& command, REGSAM access, CRegKey& key) {
    return key.Open(command.root, command.path.c_str(), access | command.view);
}

// The value name of a call: null for the default value.
LPCWSTR valueNameOf(const Command& command) {
    return command.values == Values::Named ? command.valueName.c_str() : nullptr;
}

// Runs change() in one transaction on the command's tree; its status, or the end's.
template <typename Change>
LSTATUS inTransaction(const Command& command, Change&& change) {
    // Once begun, the transaction has to be ended whatever change() returns, so change() must
    // report by its status: an exception would skip the end. The end call is told whether the
    // change succeeded. A failure of change() is returned before one of the end, since it came
    // first.
    if (const LSTATUS s = ZxRegBeginTransaction(command.root, command.view); s != ERROR_SUCCESS)
        return s;
    const LSTATUS s = change();
    const LSTATUS ended = ZxRegEndTransaction(command.root, command.view, s == ERROR_SUCCESS);
    return s != ERROR_SUCCESS ? s : ended;
}

struct Value {
    std::u16string name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// The values of a key in their order, or only the one of the name `only` (with the name as it
// is stored): ERROR_FILE_NOT_FOUND when it has none of that name.
LSTATUS valuesOf(HKEY key, const std::u16string* only, std::vector<Value>& values) {
    values.clear();
    DWORD longestName = 0;
    if (const LSTATUS s = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, &longestName, nullptr, nullptr,
                                           nullptr);
        s != ERROR_SUCCESS)
        return s;
    std::vector<WCHAR> name(size_t(longestName) + 1);
    // Each value takes two calls: the first gives the type and the size, the second fetches the
    // data. i moves on only after both, so ERROR_MORE_DATA from either starts the same index again
    // and the size is asked for anew. nameLength is set before each call because the call
    // overwrites it with the length of the name.
    for (DWORD i = 0;;) {
        DWORD nameLength = DWORD(name.size());
        Value value;
        DWORD size = 0;
        LSTATUS s = RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &value.type, nullptr,
                                  &size);
        if (s == ERROR_NO_MORE_ITEMS)
            return only && values.empty() ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
        if (s == ERROR_MORE_DATA) { // a longer name came meanwhile
            name.resize(name.size() * 2 + 256);
            continue;
        }
        if (s != ERROR_SUCCESS)
            return s;
        value.data.resize(size);
        nameLength = DWORD(name.size());
        s = RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &value.type,
                          value.data.data(), &size);
        if (s == ERROR_MORE_DATA) // the data grew meanwhile
            continue;
        if (s != ERROR_SUCCESS)
            return s;
        ++i;
        value.data.resize(size);
        value.name.assign(name.data(), nameLength);
        // The folded comparison lets `/v path` find a value stored as "Path", which is then shown
        // in its stored spelling.
        if (!only || zx::equalsFolded(value.name, *only))
            values.push_back(std::move(value));
    }
}

LSTATUS subkeysOf(HKEY key, std::vector<std::u16string>& names) {
    names.clear();
    for (DWORD i = 0;; ++i) {
        // A registry key name has at most 255 characters, so 256 with the terminator is enough and
        // no retry is needed.
        WCHAR name[256];
        DWORD length = 256;
        const LSTATUS s = RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (s == ERROR_NO_MORE_ITEMS)
            return ERROR_SUCCESS;
        if (s != ERROR_SUCCESS)
            return s;
        names.emplace_back(name, length);
    }
}

void printValue(const Value& value) {
    const std::u16string name = value.name.empty() ? u"(Default)" : value.name;
    print(u"    " + name + u"    " + zx::toUtf16(nameOfType(value.type)) + u"    " +
          textOfData(value.type, value.data) + u"\n");
}

// Shows a key and below it, for /s; counts the values shown.
LSTATUS showTree(HKEY key, const std::u16string& keyName, const std::u16string* only,
                 size_t& shown) {
    // Goes depth first: the key's own values, then each subkey by a call of its own, whose handle
    // stays open until that branch is done. When a name is sought, a key without it prints
    // nothing, not even its heading, but its subkeys are still searched.
    std::vector<Value> values;
    LSTATUS s = valuesOf(key, only, values);
    if (s != ERROR_SUCCESS && !(only && s == ERROR_FILE_NOT_FOUND))
        return s; // a key without the value is passed over
    if (!only || !values.empty()) {
        print(u"\n" + keyName + u"\n");
        for (const Value& value : values)
            printValue(value);
    }
    shown += values.size();
    std::vector<std::u16string> subkeys;
    if (s = subkeysOf(key, subkeys); s != ERROR_SUCCESS)
        return s;
    for (const std::u16string& name : subkeys) {
        CRegKey sub;
        s = sub.Open(key, name.c_str(), KEY_READ);
        if (s == ERROR_FILE_NOT_FOUND || s == ERROR_KEY_DELETED)
            continue; // deleted meanwhile
        if (s != ERROR_SUCCESS)
            return s;
        if (s = showTree(sub, keyName + u'\\' + name, only, shown); s != ERROR_SUCCESS)
            return s;
    }
    return ERROR_SUCCESS;
}

} // namespace

int runAdd(const Command& command) {
    // With no value to set, nothing can be overwritten and no question is needed. RegQueryValueExW
    // gets no data buffer, as only the value's existence matters. When the key does not open or
    // the value is absent, the chain stops before confirmed(), and the write below reports any
    // error it meets itself.
    if (command.values != Values::None && !command.force) {
        CRegKey key;
        DWORD size = 0;
        if (openKey(command, KEY_QUERY_VALUE, key) == ERROR_SUCCESS &&
            RegQueryValueExW(key, valueNameOf(command), nullptr, nullptr, nullptr, &size) ==
                ERROR_SUCCESS &&
            !confirmed(command, u"Value " + command.shownValueName() + u" exists, overwrite"))
            return 1;
    }
    const LSTATUS s = inTransaction(command, [&]() -> LSTATUS {
        CRegKey key;
        // Create opens a key that exists already, so its other values stay. For Values::None the
        // work ends here, whether it succeeded or not.
        if (const LSTATUS c =
                key.Create(command.root, command.path.c_str(), KEY_ALL_ACCESS | command.view);
            c != ERROR_SUCCESS || command.values == Values::None)
            return c;
        return RegSetValueExW(key, valueNameOf(command), 0, command.type,
                              command.data.data(), DWORD(command.data.size()));
    });
    return s == ERROR_SUCCESS ? done() : failed(command, s);
}

int runQuery(const Command& command) {
    CRegKey key;
    if (const LSTATUS s = openKey(command, KEY_READ, key); s != ERROR_SUCCESS)
        return failed(command, s);
    // `only` points to the name sought, or is null for all values. /ve is sought as the empty
    // name, under which the default value is enumerated.
    const std::u16string defaultName;
    const std::u16string* only = command.values == Values::Named     ? &command.valueName
                                 : command.values == Values::Default ? &defaultName
                                                                     : nullptr;
    if (command.recurse) {
        size_t shown = 0;
        if (const LSTATUS s = showTree(key, command.keyName(), only, shown);
            s != ERROR_SUCCESS)
            return failed(command, s);
        // showTree returns success even when no key had the value, so the count has to tell.
        // Without a name sought, 0 is an ordinary result.
        if (only && shown == 0)
            return failed(command, ERROR_FILE_NOT_FOUND);
        std::printf("\nEnd of search: %zu match(es) found.\n", shown);
        return 0;
    }
    // Everything is read before the first line is printed, so a failure here leaves standard
    // output empty. With /s, printing goes along with the walk, and a failure can follow keys
    // already shown.
    std::vector<Value> values;
    if (const LSTATUS s = valuesOf(key, only, values); s != ERROR_SUCCESS)
        return failed(command, s);
    std::vector<std::u16string> subkeys;
    if (!only)
        if (const LSTATUS s = subkeysOf(key, subkeys); s != ERROR_SUCCESS)
            return failed(command, s);
    print(u"\n" + command.keyName() + u"\n");
    for (const Value& value : values)
        printValue(value);
    if (!subkeys.empty()) {
        print(u"\n");
        for (const std::u16string& name : subkeys)
            print(command.keyName() + u'\\' + name + u"\n");
    }
    print(u"\n");
    return 0;
}

int runDelete(const Command& command) {
    LSTATUS s = ERROR_SUCCESS;
    switch (command.values) {
    case Values::None: {
        // Tested before the question, since an empty path means the root itself.
        if (command.path.empty()) {
            std::fputs("ERROR: A root key cannot be deleted.\n", stderr);
            return 1;
        }
        if (!confirmed(command, u"Permanently delete the registry key " + command.keyName()))
            return 1;
        // The root in the command's view, and the key below it with everything below that.
        CRegKey root;
        // RegDeleteTreeW has no parameter for the view, so the view is given when this handle is
        // opened.
        s = root.Open(command.root, nullptr, KEY_ALL_ACCESS | command.view);
        if (s == ERROR_SUCCESS)
            s = RegDeleteTreeW(root, command.path.c_str());
        break;
    }
    case Values::Named:
    case Values::Default: {
        if (!confirmed(command, u"Delete the registry value " + command.shownValueName()))
            return 1;
        CRegKey key;
        s = openKey(command, KEY_SET_VALUE, key);
        if (s == ERROR_SUCCESS)
            s = RegDeleteValueW(key, valueNameOf(command));
        break;
    }
    case Values::All:
        if (!confirmed(command,
                       u"Delete all values under the registry key " + command.keyName()))
            return 1;
        s = inTransaction(command, [&]() -> LSTATUS {
            CRegKey key;
            std::vector<Value> values;
            LSTATUS d = openKey(command, KEY_ALL_ACCESS, key);
            // The values are collected first and deleted afterwards, because deleting during the
            // enumeration would shift the indexes and skip some. The first failure stops the loop,
            // and inTransaction ends the transaction as failed.
            if (d == ERROR_SUCCESS)
                d = valuesOf(key, nullptr, values);
            for (size_t i = 0; d == ERROR_SUCCESS && i < values.size(); ++i)
                d = RegDeleteValueW(key, values[i].name.c_str());
            return d;
        });
        break;
    }
    return s == ERROR_SUCCESS ? done() : failed(command, s);
}

} // namespace zx::reg
