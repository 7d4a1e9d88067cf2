/*
 * Keeps one instance pointer per thread; marks must end in reverse order of creation.
 */
#include "dbinrequestmark.h"

namespace {

constinit thread_local const DbDll* t_requestInstance = nullptr;

} // namespace

DbInRequestMark::DbInRequestMark(const DbDll* instance) noexcept : previous_(t_requestInstance) {
    t_requestInstance = instance;
}

DbInRequestMark::~DbInRequestMark() {
    t_requestInstance = previous_;
}

bool DbInRequestMark::isMarked(const DbDll* instance) noexcept {
    // Only the innermost mark counts: with B marked inside A, A tests false.
    return instance != nullptr && t_requestInstance == instance;
}
