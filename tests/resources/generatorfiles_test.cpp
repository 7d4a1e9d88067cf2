/*
 * Runs numberFromFileName over accepted and rejected paths with the extension ".txt" and the limit
 * 0xFFFF, checking both the answer and the number.
 */
#include "generatorfiles.h"

#include <gtest/gtest.h>

TEST(GeneratorFiles, TheNumberEndsTheFileName) {
    struct Case {
        const char* path;
        bool found;
        uint32_t number;
    };
    const Case cases[] = {
        {"strings/zxqe_1033.txt", true, 1033},
        {"zxqe_65535.txt", true, 65535},
        {"a_b_7.txt", true, 7},
        {"zxqe_65536.txt", false, 0}, // above the largest number
        {"zxqe_0.txt", false, 0},     // numbers start at 1
        {"zxqe_4294967297.txt", false, 0},
        {"zxqe_10a.txt", false, 0},
        {"zxqe_.txt", false, 0},
        {"zxqe1033.txt", false, 0},  // no '_'
        {"zxqe_1033.rgs", false, 0}, // another extension
        {"zxqe_1033", false, 0},
    };
    for (const Case& c : cases) {
        // Rejected names must leave 0 here, not a partly read value. 4294967297 is 2^32 + 1, which
        // 32-bit arithmetic would wrap to a valid 1.
        uint32_t number = 0;
        EXPECT_EQ(c.found, zx::strgen::numberFromFileName(c.path, ".txt", 0xFFFF, number))
            << c.path;
        EXPECT_EQ(c.number, number) << c.path;
    }
}
