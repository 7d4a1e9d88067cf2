// Test support for the fake's own tests: loads a build of the fake (never unloaded, as the
// engine never unloads a driver) and resolves its entry points the way the engine does, by name.
#ifndef ZXDB_TESTS_FAKEDRIVERTEST_H
#define ZXDB_TESTS_FAKEDRIVERTEST_H

#include "fakedriver.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

// A client binding with the defaults and the given fields.
inline DbClientBinding makeBinding(uint32_t kind, uint32_t ordinal, const DbChar* name = nullptr,
                                   void* buffer = nullptr, int32_t bufferSize = 0,
                                   uint32_t bufferType = QEUnknownValue) {
    DbClientBinding binding;
    binding.bindingKind = kind;
    binding.ordinal = ordinal;
    binding.fieldName = const_cast<DbChar*>(name);
    binding.bufferLocation = buffer;
    binding.bufferSize = bufferSize;
    binding.bufferType = bufferType;
    return binding;
}

inline std::string fakeModulePath(const std::string& fileName) {
    return std::string(ZXFAKE_MODULE_DIR) + "/" + fileName;
}

inline void* loadModule(const std::string& path) {
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

// The entry points of a loaded module, null where it exports none.
#define ZXFAKE_TEST_SLOT(number, name, ret, params) Pfn##name name = nullptr;
struct DriverEntryPoints {
    ZXDB_ENTRY_POINTS(ZXFAKE_TEST_SLOT)
};
#undef ZXFAKE_TEST_SLOT

inline DriverEntryPoints resolveEntryPoints(void* module) {
    DriverEntryPoints entryPoints;
#define ZXFAKE_TEST_RESOLVE(number, name, ret, params)                                             \
    entryPoints.name = reinterpret_cast<Pfn##name>(dlsym(module, #name));
    ZXDB_ENTRY_POINTS(ZXFAKE_TEST_RESOLVE)
#undef ZXFAKE_TEST_RESOLVE
    return entryPoints;
}

// zxdb_fake.so, reset before each test, with one connection's worth of helpers.
class FakeDriverTest : public ::testing::Test {
protected:
    FakeDriverTest()
        : module_(loadModule(fakeModulePath("zxdb_fake.so"))), fake(module_),
          db(resolveEntryPoints(module_)) {}

    void SetUp() override {
        ASSERT_NE(nullptr, module_) << dlerror();
        ASSERT_TRUE(fake.valid());
        fake.reset();
    }

    // Logs on with DbLogonServer2 and no properties; the connection handle.
    DbConnectionHandle logon() {
        DbConnectionHandle connection = nullptr;
        DbPropertyCollection properties{sizeof(DbPropertyCollection), 0, nullptr};
        DbLogonInfo logonInfo{sizeof(DbLogonInfo), &properties, nullptr, 0, 0, nullptr};
        DbLogonInfo* updated = nullptr;
        EXPECT_EQ(DbErr_NoError, db.DbLogonServer2(&logonInfo, &updated, nullptr, u"", 1033, 1033,
                                                   &connection, nullptr));
        return connection;
    }

    void* module_;

public:
    FakeDriver fake;
    DriverEntryPoints db;
};

#endif
