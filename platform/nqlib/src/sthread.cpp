#include "nqlib/sthread.h"

#include <chrono>
#include <thread>

namespace NQLib500 {

void SThread::Sleep(uint32_t milliseconds) {
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace NQLib500
