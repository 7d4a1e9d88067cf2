// What a connection handle of the module points at. Connection objects live as long as the
// process, so a stale handle is still recognised as one of the module's.
#ifndef ZXDB_FAKE_FAKECONNECTION_H
#define ZXDB_FAKE_FAKECONNECTION_H

#include <cstdint>
#include <string>

namespace zxfake {

enum class HandleState { Pending, Open, Closed };

struct FakeConnection {
    HandleState state = HandleState::Pending;
    uint32_t generation = 0; // the reset it was made after
    std::u16string logonText;
};

} // namespace zxfake

#endif
