/*
 * Turns a logon record into checked settings without opening the database. fromLogon() settles the
 * data file first and then reads the options through flagOf() and millisecondsOf(), which use the
 * fallback for a missing or blank property and refuse text they cannot read. Refusals made here
 * carry DbErr_LogonFailed, while a property of an unaccepted type keeps the DbErr_InvalidArgument
 * of logonPropertyText().
 */
#include "logonsettings.h"

#include "drivererror.h"
#include "logonproperties.h"

#include <charconv>
#include <filesystem>

namespace zxsqlite {

namespace {

[[noreturn]] void refuse(Text message) {
    throw DriverError(DbErr_LogonFailed, std::move(message));
}

// Both stored forms fit: a Boolean arrives as "Yes" or "No", a number as "1" or "0". Any other
// number, such as 2, is refused.
bool flagOf(const DbLogonInfo* logon, const char16_t* name, bool fallback) {
    std::optional<Text> text = logonPropertyText(logon, name);
    if (!text)
        return fallback;
    Text value(trimmed(*text));
    if (value.empty())
        return fallback;
    for (const char16_t* yes : {u"Yes", u"True", u"1"}) {
        if (equalsNoCase(value, yes))
            return true;
    }
    for (const char16_t* no : {u"No", u"False", u"0"}) {
        if (equalsNoCase(value, no))
            return false;
    }
    refuse(u"The logon property '" + Text(name) + u"' must be Yes or No.");
}

int32_t millisecondsOf(const DbLogonInfo* logon, const char16_t* name, int32_t fallback) {
    std::optional<Text> text = logonPropertyText(logon, name);
    if (!text)
        return fallback;
    std::string value = toUtf8(trimmed(*text));
    if (value.empty())
        return fallback;
    int32_t number = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // from_chars stops at the first character it cannot use, so "5000ms" leaves `end` before the
    // end of the text and is refused; 3000000000 overflows and gives an error.
    if (error != std::errc() || end != value.data() + value.size() || number < 0)
        refuse(u"The logon property '" + Text(name) +
               u"' must be a number of milliseconds from 0 to 2147483647.");
    return number;
}

std::string absolutePath(const Text& dataFile, const DbChar* currentDirectory) {
    std::filesystem::path path(toUtf8(dataFile));
    if (path.is_relative()) {
        TextView directory = viewOf(currentDirectory);
        std::error_code error;
        // Without a given directory, the current one of the process is the base.
        std::filesystem::path base = directory.empty() ? std::filesystem::current_path(error)
                                                       : std::filesystem::path(toUtf8(directory));
        if (error)
            refuse(u"The folder of the relative 'Data File' cannot be found.");
        // The given directory may itself be relative, and then counts from the current one of the
        // process.
        if (base.is_relative())
            base = std::filesystem::absolute(base, error);
        path = base / path;
    }
    // This works on the text alone, so the file need not exist yet: data/../a.db in /srv gives
    // /srv/a.db.
    return path.lexically_normal().string();
}

} // namespace

LogonSettings LogonSettings::fromLogon(const DbLogonInfo* logon, const DbChar* currentDirectory) {
    LogonSettings settings;
    std::optional<Text> dataFile = logonPropertyText(logon, kDataFile);
    Text file = dataFile ? Text(trimmed(*dataFile)) : Text();
    if (file.empty())
        refuse(u"The logon property 'Data File' is missing: it names the SQLite database file.");
    if (startsWithNoCase(file, u"file:"))
        refuse(u"The 'Data File' is a URI; URI file names are not accepted: give the file's path.");
    // Only this exact spelling means a database in memory; ":Memory:" is taken as a file name.
    if (file == u":memory:")
        settings.inMemory = true;
    else
        settings.path = absolutePath(file, currentDirectory);
    // Each fallback is the value the fresh settings already hold.
    settings.readOnly = flagOf(logon, kReadOnly, settings.readOnly);
    settings.create = flagOf(logon, kCreate, settings.create);
    settings.busyTimeoutMs = millisecondsOf(logon, kBusyTimeout, settings.busyTimeoutMs);
    settings.foreignKeys = flagOf(logon, kForeignKeys, settings.foreignKeys);
    settings.caseSensitive = flagOf(logon, kCaseSensitive, settings.caseSensitive);
    settings.threadSafe = flagOf(logon, kThreadSafe, settings.threadSafe);
    return settings;
}

bool LogonSettings::threadSafeOf(const DbLogonInfo* logon) noexcept {
    try {
        return flagOf(logon, kThreadSafe, true);
    } catch (...) {
        // A value that cannot be read counts as Yes here; fromLogon() is the one that reports it.
        return true;
    }
}

// Different spellings of one existing file give the same text, as links and dots are resolved.
// Databases in memory all share one text, so it cannot tell two of them apart.
std::string LogonSettings::canonicalPath() const {
    if (inMemory)
        return ":memory:";
    std::error_code error;
    // The weak form accepts a path whose last parts do not exist, such as a file still to be
    // created.
    std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    return error ? path : canonical.string();
}

} // namespace zxsqlite
