#include "win/environment.h"

#include "processenvironment.h"
#include "textresult.h"
#include "win/utf.h"

extern "C" DWORD GetTempPathW(DWORD size, LPWSTR buffer) {
    // A relative TMPDIR would name a folder that depends on the current directory: it is
    // ignored, as an empty one is.
    std::string path = "/tmp/";
    if (std::optional<std::string> dir = zx::processenvironment::get("TMPDIR");
        dir && !dir->empty() && dir->front() == '/') {
        path = std::move(*dir);
        if (path.back() != '/')
            path.push_back('/');
    }
    return zx::copyTextResult(zx::toUtf16(path), buffer, size);
}
