/* Interlocked operations: atomic read-modify-write on aligned 32-bit, 64-bit and pointer-sized
   variables, each a full memory barrier. They return what the Windows functions return: the new
   value for Increment and Decrement, the previous value for Exchange, CompareExchange and
   ExchangeAdd. Inline over the compiler's atomic built-ins, usable from C and C++. */
#ifndef ZX_WIN_INTERLOCKED_H
#define ZX_WIN_INTERLOCKED_H

#include "win/wintypes.h"

/* Generates the five arithmetic and exchange operations for one integer type, and adds
   hand-written exchange and compare-exchange forms for pointers. Each function is a single
   sequentially consistent built-in on the caller's variable and keeps no state of its own.
   Decrement returns the new value, so of several threads releasing a count, exactly one sees it
   reach 0. */
#define ZX_INTERLOCKED_OPS(Suffix, Type)                                                           \
    static inline Type InterlockedIncrement##Suffix(Type volatile* target) {                       \
        return __atomic_add_fetch(target, 1, __ATOMIC_SEQ_CST);                                    \
    }                                                                                              \
    static inline Type InterlockedDecrement##Suffix(Type volatile* target) {                       \
        return __atomic_sub_fetch(target, 1, __ATOMIC_SEQ_CST);                                    \
    }                                                                                              \
    static inline Type InterlockedExchange##Suffix(Type volatile* target, Type value) {            \
        return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);                               \
    }                                                                                              \
    static inline Type InterlockedCompareExchange##Suffix(Type volatile* target, Type exchange,    \
                                                          Type comparand) {                        \
        __atomic_compare_exchange_n(target, &comparand, exchange, 0, __ATOMIC_SEQ_CST,             \
                                    __ATOMIC_SEQ_CST);                                             \
        return comparand;                                                                          \
    }                                                                                              \
    static inline Type InterlockedExchangeAdd##Suffix(Type volatile* target, Type value) {         \
        return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);                                \
    }

/* The empty suffix pastes to nothing and gives the plain names, such as InterlockedIncrement for
   LONG; the next use gives InterlockedIncrement64. */
ZX_INTERLOCKED_OPS(, LONG)
ZX_INTERLOCKED_OPS(64, LONGLONG)

#undef ZX_INTERLOCKED_OPS

static inline PVOID InterlockedExchangePointer(PVOID volatile* target, PVOID value) {
    /* Reading the old pointer and storing the new one is one step, so two threads that both swap
       in null cannot both receive the same old pointer. */
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

static inline PVOID InterlockedCompareExchangePointer(PVOID volatile* target, PVOID exchange,
                                                      PVOID comparand) {
    /* The 0 asks for the strong form: a weak one could fail although the values match, and the
       result would then look like success. */
    __atomic_compare_exchange_n(target, &comparand, exchange, 0, __ATOMIC_SEQ_CST,
                                __ATOMIC_SEQ_CST);
    /* On a mismatch the built-in has written the current value into comparand; on a match it
       already equals the old value. Either way this is the previous value, and the swap happened
       exactly when it equals what the caller passed. */
    return comparand;
}

#endif
