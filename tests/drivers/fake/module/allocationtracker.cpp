/*
 * Gives out zeroed memory with a hidden size header and separately keeps the books on which
 * pointers the engine still has to hand back. The two sides don't call each other: taking a root
 * back only settles the books, and release() is what retires the memory. A released block waits in
 * a queue before it is really freed, and reset() empties that queue while moving outstanding roots
 * aside, so that a late return is still recognised.
 */
#include "allocationtracker.h"

#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define ZXFAKE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZXFAKE_ASAN 1
#endif
#endif
#ifdef ZXFAKE_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace zxfake {

namespace {

// The block's size sits in front of it, inside the 16 bytes that keep its alignment.
constexpr size_t kOffset = 16;
constexpr unsigned char kReleasedFill = 0xDD;

void poison(void* base, size_t bytes) {
#ifdef ZXFAKE_ASAN
    ASAN_POISON_MEMORY_REGION(base, bytes);
#else
    (void)base;
    (void)bytes;
#endif
}

void unpoison(void* base, size_t bytes) {
#ifdef ZXFAKE_ASAN
    ASAN_UNPOISON_MEMORY_REGION(base, bytes);
#else
    (void)base;
    (void)bytes;
#endif
}

// Frees a released (poisoned) malloc block.
void freeBlock(void* base) {
    size_t bytes = 0;
    // The size itself lies in poisoned memory, so the header is opened first and the rest once the
    // size is known. A 40-byte block opens 16 bytes, then all 56.
    unpoison(base, kOffset);
    std::memcpy(&bytes, base, sizeof bytes);
    unpoison(base, bytes + kOffset);
    std::free(base);
}

} // namespace

void* AllocationTracker::allocate(size_t bytes) {
    auto* base = static_cast<unsigned char*>(std::calloc(1, bytes + kOffset));
    if (!base)
        throw std::bad_alloc();
    std::memcpy(base, &bytes, sizeof bytes);
    return base + kOffset;
}

DbChar* AllocationTracker::copyText(std::u16string_view text) {
    // The extra unit is never written: allocate() zeroes the block, and that zero ends the text.
    auto* copy = allocateArray<DbChar>(text.size() + 1);
    std::memcpy(copy, text.data(), text.size() * sizeof(DbChar));
    return copy;
}

void AllocationTracker::release(void* block) {
    if (!block)
        return;
    auto* base = static_cast<unsigned char*>(block) - kOffset;
    size_t bytes = 0;
    std::memcpy(&bytes, base, sizeof bytes);
    // The fill starts after the header, because freeBlock() still needs the size stored there.
    std::memset(base + kOffset, kReleasedFill, bytes);
    poison(base, bytes + kOffset);
    quarantine_.push_back(base);
    if (quarantine_.size() > kQuarantine) {
        freeBlock(quarantine_.front());
        quarantine_.pop_front();
    }
}

void AllocationTracker::handOut(const void* root, uint32_t kind, EntryPoint producer,
                                uint32_t count) {
    if (!root)
        return;
    roots_[root] = Root{kind, producer, count};
    // The heap can give a freed address out again; the root is live now, so its earlier return is
    // forgotten.
    returnedRoots_.erase(root);
    ++handedOut_;
}

AllocationTracker::Return AllocationTracker::takeBack(const void* root, uint32_t kind, Root* out) {
    if (!root)
        return Return::Null;
    if (auto it = roots_.find(root); it != roots_.end()) {
        if (it->second.kind != kind)
            return Return::WrongKind;
        *out = it->second;
        roots_.erase(it);
        returnedRoots_.insert(root);
        ++returned_;
        return Return::Accepted;
    }
    // Not added to returned_: reset() has zeroed handedOut_, and counting this root would let
    // returns exceed what was handed out.
    if (auto it = retired_.find(root); it != retired_.end()) {
        if (it->second.kind != kind)
            return Return::WrongKind;
        *out = it->second;
        retired_.erase(it);
        returnedRoots_.insert(root);
        return Return::Retired;
    }
    return returnedRoots_.count(root) ? Return::DoubleFree : Return::Foreign;
}

const AllocationTracker::Root* AllocationTracker::find(const void* root, uint32_t kind) const {
    for (const auto* map : {&roots_, &retired_}) {
        auto it = map->find(root);
        if (it != map->end() && it->second.kind == kind)
            return &it->second;
    }
    return nullptr;
}

void AllocationTracker::reset() {
    // Runs before the clear, since merge moves the entries over and leaves behind those whose
    // address retired_ already holds.
    retired_.merge(roots_);
    roots_.clear();
    returnedRoots_.clear();
    for (void* base : quarantine_)
        freeBlock(base);
    quarantine_.clear();
    handedOut_ = 0;
    returned_ = 0;
}

} // namespace zxfake
