// The module's heap blocks and what it has handed out.
// - Blocks are zeroed and start 16 bytes into their malloc block, so an engine that frees a
//   driver record with free() fails under AddressSanitizer. A released block is filled with
//   0xDD, poisoned under AddressSanitizer and kept (the latest kQuarantine of them, until the
//   next reset), so a later read of it is caught and its address is not soon reused.
// - A root is what the engine must hand back through one release entry point (a record, an
//   array, a string, an error chain, a value buffer, a blob, a binding, a bookmark). Its
//   release is checked against what was handed out: double, foreign and wrong releases.
// Not thread-safe: the module's state lock guards it.
#ifndef ZXDB_FAKE_ALLOCATIONTRACKER_H
#define ZXDB_FAKE_ALLOCATIONTRACKER_H

#include "entrypoint.h"
#include "fakedriver_control.h"

#include <array>
#include <cstddef>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace zxfake {

class AllocationTracker {
public:
    struct Root {
        uint32_t kind = 0;
        EntryPoint producer{};
        uint32_t count = 0; // entries of a returned array
    };
    enum class Return { Accepted, Null, Retired, DoubleFree, Foreign, WrongKind };

    AllocationTracker() = default;
    AllocationTracker(const AllocationTracker&) = delete;
    AllocationTracker& operator=(const AllocationTracker&) = delete;

    void* allocate(size_t bytes);
    template <class T>
    T* allocateArray(size_t count) {
        return static_cast<T*>(allocate(count * sizeof(T)));
    }
    DbChar* copyText(std::u16string_view text);
    // Releases a block of this tracker (null does nothing).
    void release(void* block);

    void handOut(const void* root, uint32_t kind, EntryPoint producer, uint32_t count = 0);
    // Checks a release of root as kind. Accepted and Retired remove the root (*out gets what
    // was handed out); the others leave everything as it is.
    Return takeBack(const void* root, uint32_t kind, Root* out);
    // A live root of that kind, or null.
    const Root* find(const void* root, uint32_t kind) const;

    // Counts restart; roots handed out so far stay valid and are accepted back uncounted;
    // released blocks are freed.
    void reset();

    uint32_t handedOut() const { return handedOut_; }
    uint32_t returned() const { return returned_; }
    template <class F>
    void forEachRoot(F&& visit) const {
        for (const auto& [root, info] : roots_)
            visit(root, info);
    }

private:
    std::unordered_map<const void*, Root> roots_;
    std::unordered_map<const void*, Root> retired_;
    std::unordered_set<const void*> returnedRoots_;
    static constexpr size_t kQuarantine = 65536;
    std::deque<void*> quarantine_; // malloc blocks of released blocks, oldest first
    uint32_t handedOut_ = 0;
    uint32_t returned_ = 0;
};

} // namespace zxfake

#endif
