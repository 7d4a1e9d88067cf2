// Assertions: reported to the logging module, and live only when the module enabled them at
// its initialisation. An assertion never changes the flow: the code goes on as if it had held.
//
//   QE_ASSERT(child_ != NULL);   // reports "child_ != NULL" with the file and line
//   QE_ASSERT(false);            // a branch that should not be reached
#ifndef ZXQE_FRAME_QEASSERT_H
#define ZXQE_FRAME_QEASSERT_H

#include <atomic>
#include <cstdint>

// Set from the logging module's answer when it is loaded; cleared when it is unloaded.
extern std::atomic<bool> g_AssertionsEnabled;

// Hands a failed assertion to the logging module, when it is loaded.
void AssertToLog(const char* sourceFile, int32_t line, const char* expression);

#ifdef __FILE_NAME__
#define QE_SOURCE_FILE __FILE_NAME__
#else
#define QE_SOURCE_FILE __FILE__
#endif

// Tests the flag first, so the condition costs nothing while assertions are off.
#define QE_ASSERT(condition)                                                                       \
    do {                                                                                           \
        if (g_AssertionsEnabled.load(std::memory_order_relaxed) && !(condition)) {                 \
            AssertToLog(QE_SOURCE_FILE, __LINE__, #condition);                                     \
        }                                                                                          \
    } while (false)

#endif
