#include "registrylocator.h"

#include "processenvironment.h"

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace zx {

namespace {

constexpr const char* kFileNames[2][2] = {{"user64.zxreg", "user32.zxreg"},
                                          {"machine64.zxreg", "machine32.zxreg"}};

// Empty when the variable is not set.
std::string fromEnvironment(const char* name) {
    return processenvironment::get(name).value_or(std::string());
}

std::string homeFolder() {
    if (std::string home = fromEnvironment("HOME"); !home.empty()) {
        return home;
    }
    std::vector<char> buffer(16384);
    passwd entry;
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir) {
        return found->pw_dir;
    }
    return {};
}

std::string userFolder() {
    if (std::string config = fromEnvironment("XDG_CONFIG_HOME");
        !config.empty() && config.front() == '/') {
        return config + "/zxqe/registry";
    }
    const std::string home = homeFolder();
    return home.empty() ? std::string() : home + "/.config/zxqe/registry";
}

} // namespace

std::string registryFolder(RegistryHive hive) {
    if (std::string folder = fromEnvironment("ZX_REGISTRY_DIR"); !folder.empty()) {
        return folder;
    }
    return hive == RegistryHive::CurrentUser ? userFolder() : std::string("/var/lib/zxqe/registry");
}

std::shared_ptr<RegistryStore> registryStore(RegistryHive hive, RegistryView view) {
    // Never destroyed, so code that runs while the process exits still finds its registry.
    struct Slots {
        std::mutex mutex;
        std::shared_ptr<RegistryStore> current[2][2];
    };
    static Slots* const slots = new Slots;

    const auto h = size_t(hive);
    const auto v = size_t(view);
    const int tree = int(h * 2 + v);
    // A thread's transaction keeps its tree to the end.
    if (std::shared_ptr<RegistryStore> held = RegistryStore::transactionStore(tree)) {
        return held;
    }
    const std::string folder = registryFolder(hive);
    // Without a folder (no home folder known) the file name alone would land in the current
    // directory; an empty path reads as an empty registry and refuses writes instead.
    const std::string path = folder.empty() ? std::string() : folder + "/" + kFileNames[h][v];

    std::lock_guard lock(slots->mutex);
    std::shared_ptr<RegistryStore>& slot = slots->current[h][v];
    if (!slot || slot->path() != path) {
        // Per-user trees are private to the user; the machine-wide ones are readable by all.
        const bool user = hive == RegistryHive::CurrentUser;
        slot = std::make_shared<RegistryStore>(path, user ? 0600 : 0644, user ? 0700 : 0755, tree);
    }
    return slot;
}

} // namespace zx
