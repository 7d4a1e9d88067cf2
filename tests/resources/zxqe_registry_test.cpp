// The registry script built into the engine is the script file of the repository, character
// for character.
#include "win/utf.h"
#include "zxqe_registry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

TEST(ZxqeRegistry, TheScriptIsTheRepositorysFile) {
    std::ifstream in(ZX_SOURCE_DIR "/resources/registry/zxqe_101.rgs", std::ios::binary);
    ASSERT_TRUE(in);
    const std::string file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const char16_t* script = zxqeRegistryScript(IDR_ZXQE_REGISTRY);
    ASSERT_NE(nullptr, script);
    EXPECT_EQ(zx::toUtf16(file), script);
}

TEST(ZxqeRegistry, OtherIdsHaveNoScript) {
    for (const uint32_t id : {0u, 1u, 100u, 102u, 0xFFFFFFFFu})
        EXPECT_EQ(nullptr, zxqeRegistryScript(id)) << id;
}
