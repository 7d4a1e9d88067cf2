// A connection's capability properties on the fake driver: which are built before and after
// logon, in which order and of which form, the defaults of a driver that answers nothing, the
// two registry overrides, the rebuild after a logon, and the readers of single capabilities.
#include "configkeys.h"
#include "connectionproperties.h"
#include "connectiontesting.h"
#include "qeproperties.h"
#include "registryvalues.h"

#include "zxdb_shared/zxdb_capabilities.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Compared exactly, so a capability with one flag more or less fails. The resource version has one
// further flag, added where it is checked.
constexpr LONG kCapabilityAttributes = QEPropAttribute_ReadOnlyValue |
                                       QEPropAttribute_ReadOnlyMembers |
                                       QEPropAttribute_SystemProperty;

// The capabilities asked whatever the state, in their order.
const std::vector<std::u16string> kFirstNames = {
    u"Can Connect Async",
    u"Can Open Data Files",
    u"Can Attach To Rowsets",
    u"Can Use Connection Strings",
    u"DLL Resource Version",
    u"Can Show Sql Query",
    u"Links Are Read Only",
    u"Tables Are Table Joined",
    u"External Indexes Are Supported",
    u"Can Support Customized Query Builder",
    u"Add link PushDown to filter",
    u"Use joined table cache",
    u"Batch lookup size for cache join",
};
// Asked before logon only when the driver's gate allows.
const std::vector<std::u16string> kPushDownNames = {
    u"Can Push Down Sorting",       u"Can Push Down Grouping",
    u"Can Push Down Selection",     u"Can Push Down Select Is Null",
    u"Can Push Down Or Selections", u"Can Push Down Aggregation",
    u"Expressions Supported",       u"Can Do Select Distinct",
    u"Can Execute Asynchronously",  u"Can Scroll Rowsets",
    u"Can Use Bookmarks",           u"Supported Join Types",
    u"Supported Link Types",        u"Fetch Values Sequentially",
    u"Can Execute Command",         u"Apply Inner Joins First",
    u"Sort Links By Join Type",     u"Sort Links By Level",
    u"Avoid Cyclic Smart Links",    u"Avoid Many To One Smart Links",
    u"Can Verify Lightly",          u"Can Handle Parameterized Command",
    u"Can Support External Joins",  u"Push Down on Stored Procedures",
};
// Only while open.
const std::vector<std::u16string> kQuoteNames = {u"Quote Prefix",  u"Quote Suffix",
                                                 u"Quote Prefix2", u"Quote Suffix2",
                                                 u"Quote Prefix3", u"Quote Suffix3"};

// Puts the lists one after the other in the order given. The tests compare whole lists, so the
// order of the parts is part of what they check.
std::vector<std::u16string> joined(std::initializer_list<const std::vector<std::u16string>*> parts,
                                   std::initializer_list<std::u16string> without = {}) {
    std::vector<std::u16string> all;
    for (const auto* part : parts) {
        for (const std::u16string& name : *part) {
            if (std::find(without.begin(), without.end(), name) == without.end())
                all.push_back(name);
        }
    }
    return all;
}

// A copy of one property, so that a list taken before a rebuild can still be compared after it.
struct Capability {
    std::u16string name;
    QEValueTypeEnum type = QEUnknownValue;
    LONG attributes = 0;
    CComVariant value;
};

// Reads the properties in collection order through the public interface. Asking for them is what
// makes a new connection build them, so answers and registry values must be set before this call.
// On failure the list is empty and the test is marked as failed.
std::vector<Capability> capabilitiesOf(IQEConnection* connection) {
    std::vector<Capability> all;
    CComPtr<IQEProperties> properties;
    EXPECT_EQ(S_OK, connection->get_Properties(&properties));
    if (!properties)
        return all;
    LONG count = 0;
    EXPECT_EQ(S_OK, properties->get_Count(&count));
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IQEProperty> property;
        // get_Item takes an index or a name in the same variant; the int32_t makes this one an
        // index.
        EXPECT_EQ(S_OK, properties->get_Item(CComVariant(int32_t(i)), &property));
        Capability capability;
        BSTR name = nullptr;
        property->get_Name(&name);
        capability.name = zxtest::takeText(name);
        property->get_DataType(&capability.type);
        property->get_Attributes(&capability.attributes);
        property->get_Value(&capability.value);
        all.push_back(std::move(capability));
    }
    return all;
}

std::vector<std::u16string> namesOf(const std::vector<Capability>& capabilities) {
    std::vector<std::u16string> names;
    for (const Capability& capability : capabilities)
        names.push_back(capability.name);
    return names;
}

// The match is exact, including case. The result points into the list passed in, so that list must
// outlive it, and a missing name gives null.
const Capability* find(const std::vector<Capability>& capabilities, std::u16string_view name) {
    for (const Capability& capability : capabilities) {
        if (capability.name == name)
            return &capability;
    }
    return nullptr;
}

class ConnectionCapabilitiesTest : public zxtest::DriverConnectionTest {
protected:
    // Writes a value of the current user under the database key or a subkey of it. Without a text
    // the value is deleted, so a row of a case table does not inherit the value of the row before.
    void setDatabaseValue(const char16_t* name, std::optional<std::u16string> text,
                          const char16_t* subkey = nullptr) {
        std::u16string key = kDatabaseKey;
        if (subkey)
            key += std::u16string(u"\\") + subkey;
        if (text)
            zxtest::setRegistryText(HKEY_CURRENT_USER, key, name, *text);
        else
            zxtest::deleteRegistryValue(HKEY_CURRENT_USER, key, name);
    }
};

TEST_F(ConnectionCapabilitiesTest, BeforeLogonTheGateLeavesOutThePushDownCapabilities) {
    // Closes the gate: before logon the first group alone is built.
    fake_.setInfo(DbInfo_CapabilitiesBeforeLogon, 0);
    // One answer carries both characters: the high word 0x0022 is the prefix, a double quote, and
    // the low word 0x005B is the suffix, "[".
    fake_.setInfo(DbInfo_QuotePrefixSuffix, 0x0022005Bu);
    fake_.setInfo(DbInfo_CanOpenDataFiles, 1);
    fake_.setInfo(DbInfo_DllResourceVersion, 0x00010002u);
    CComPtr<IQEConnection> connection = connect();
    std::vector<Capability> closed = capabilitiesOf(connection);
    EXPECT_EQ(kFirstNames, namesOf(closed));
    // Without a driver connection the handle is 0. The codes below 9 and code 18 must not be asked
    // for at this stage.
    for (const auto& call : fake_.callsTo("DbGetInfo")) {
        EXPECT_EQ(0u, call.handle) << "asked before logon";
        EXPECT_TRUE(call.arg1 >= 9 && call.arg1 != 18) << call.arg1;
    }

    // Opening rebuilds the properties, now with the push-down and quote groups, in this order
    // after the first group.
    ASSERT_EQ(S_OK, connection->Open(QEOpenConnection_Default));
    std::vector<Capability> open = capabilitiesOf(connection);
    EXPECT_EQ(joined({&kFirstNames, &kPushDownNames, &kQuoteNames}), namesOf(open));
    for (const Capability& capability : open) {
        SCOPED_TRACE(zxtest::utf8Of(capability.name));
        const bool resourceVersion = capability.name == u"DLL Resource Version";
        // The resource version must not be stored with the connection, so it alone has the extra
        // flag.
        EXPECT_EQ(kCapabilityAttributes | (resourceVersion ? QEPropAttribute_DoNotPersist : 0),
                  capability.attributes);
    }
    const Capability* prefix = find(open, u"Quote Prefix");
    const Capability* suffix = find(open, u"Quote Suffix");
    ASSERT_TRUE(prefix && suffix);
    EXPECT_EQ(QEStringValue, prefix->type);
    EXPECT_EQ(zxtest::variantText(CComVariant(u"\"")), zxtest::variantText(prefix->value));
    EXPECT_EQ(zxtest::variantText(CComVariant(u"[")), zxtest::variantText(suffix->value));
    // 8 is VT_BSTR. No answer was set for the second pair, so the property is there with an empty
    // text instead of being left out.
    EXPECT_EQ("8:\"\"", zxtest::variantText(find(open, u"Quote Prefix2")->value))
        << "an answer of 0";
    const Capability* files = find(open, u"Can Open Data Files");
    EXPECT_EQ(QEBooleanValue, files->type);
    EXPECT_EQ(VT_BOOL, files->value.vt);
    // The driver answered 1, but the variant must hold VARIANT_TRUE, which is -1.
    EXPECT_EQ(VARIANT_TRUE, files->value.boolVal);
    const Capability* version = find(open, u"DLL Resource Version");
    EXPECT_EQ(QEInt32uValue, version->type);
    // The type says unsigned while the variant holds a signed VT_I4; the bits are the same.
    EXPECT_EQ(VT_I4, version->value.vt);
    EXPECT_EQ(0x00010002, version->value.lVal);
    const auto asked = fake_.callsTo("DbGetInfo");
    const uint64_t handle = uint64_t(uintptr_t(objectOf(connection)->getDllServerHandle()));
    // The log also holds the calls from before logon with handle 0, so one call with the handle of
    // the open connection is enough to prove the second round.
    EXPECT_TRUE(std::any_of(asked.begin(), asked.end(), [&](const auto& call) {
        return call.handle == handle;
    })) << "rebuilt with the driver connection";

    // Read-only values and members.
    CComPtr<IQEProperties> properties;
    ASSERT_EQ(S_OK, connection->get_Properties(&properties));
    CComPtr<IQEProperty> property;
    ASSERT_EQ(S_OK, properties->get_Item(CComVariant(u"Can Open Data Files"), &property));
    // Changing the value and removing the property fail with different codes, one from the
    // property and one from the collection.
    EXPECT_EQ(HRESULT(0x80049006u), property->put_Value(CComVariant(false)));
    EXPECT_EQ(HRESULT(0x80049009u), properties->Remove(CComVariant(u"Can Open Data Files")))
        << "a capability cannot be removed";
}

TEST_F(ConnectionCapabilitiesTest, ADriverThatAnswersNothingGivesEveryDefault) {
    // The fake without answers, and a module without DbGetInfo at all.
    for (const char16_t* driver : {u"zxdb_fake", u"zxdb_fakenone"}) {
        SCOPED_TRACE(zxtest::utf8Of(driver));
        CComPtr<IQEConnection> connection = connect(driver);
        const std::vector<Capability> all = capabilitiesOf(connection);
        // The gate defaults to 1: the push-down capabilities are there before logon.
        EXPECT_EQ(joined({&kFirstNames, &kPushDownNames}), namesOf(all));
        for (const Capability& capability : all) {
            SCOPED_TRACE(zxtest::utf8Of(capability.name));
            if (capability.type == QEBooleanValue) {
                // This is the one boolean capability that is true by default.
                const bool expected = capability.name == u"Add link PushDown to filter";
                EXPECT_EQ(zxtest::variantText(CComVariant(expected)),
                          zxtest::variantText(capability.value));
                continue;
            }
            EXPECT_EQ(QEInt32uValue, capability.type);
            EXPECT_EQ(VT_I4, capability.value.vt);
            // For the two type sets the default is -1, which has all 32 bits set; the other
            // numbers default to 0.
            const bool allBits = capability.name == u"Supported Join Types" ||
                                 capability.name == u"Supported Link Types";
            EXPECT_EQ(allBits ? -1 : 0, capability.value.lVal);
        }
        // The unsigned reader takes the 32 bits of -1.
        EXPECT_EQ(0xFFFFFFFFu, GetConnectionPropertyUInt(connection, 147, 7));
        EXPECT_EQ(0xFFFFFFFFu, GetConnectionPropertyUInt(connection, 176, 7));
        EXPECT_EQ(0u, GetConnectionPropertyUInt(connection, 154, 7));
        // The readers of single capabilities must agree with the properties just checked,
        // including the one that is true by default.
        EXPECT_TRUE(objectOf(connection)->addLinkPushDownToFilter());
        EXPECT_FALSE(objectOf(connection)->canPushDownSelection());
        EXPECT_EQ(0u, objectOf(connection)->getBatchLookupSize());
    }
}

TEST_F(ConnectionCapabilitiesTest, TheNamedReadersAndTheirDefaults) {
    fake_.setInfo(DbInfo_CanPushDownSelection, 1);
    fake_.setInfo(DbInfo_PushDownOnStoredProcedures, 1);
    // An answer of 0 must win over the default of true; it is not the same as no answer.
    fake_.setInfo(DbInfo_AddLinkPushDownToFilter, 0);
    fake_.setInfo(DbInfo_UseJoinedTableCache, 2);
    fake_.setInfo(DbInfo_BatchLookupSizeForCacheJoin, 25);
    fake_.setInfo(DbInfo_FetchValuesSequentially, 1);
    fake_.setInfo(DbInfo_CanHandleParameterizedCommand, 1);
    // The top bit makes this a negative number in a VT_I4. The unsigned reader must give back the
    // same 32 bits.
    fake_.setInfo(DbInfo_SupportedJoinTypes, 0x80000001u);
    CComPtr<IQEConnection> connection = connect();
    CQEConnection* object = objectOf(connection);
    EXPECT_TRUE(object->canPushDownSelection());
    EXPECT_TRUE(object->canPushDownOnStoredProcedures());
    EXPECT_FALSE(object->addLinkPushDownToFilter());
    EXPECT_TRUE(object->useJoinedTableCache()) << "any non-zero answer";
    EXPECT_EQ(25u, object->getBatchLookupSize());
    EXPECT_TRUE(object->fetchValuesSequentially());
    EXPECT_TRUE(object->canHandleParameterizedCommand());
    EXPECT_EQ(0x80000001u, GetConnectionPropertyUInt(connection, 147, 0));
    // Not a capability: the default; a name the string table lacks: false.
    EXPECT_TRUE(GetConnectionPropertyBool(connection, 178, true));
    EXPECT_EQ(9u, GetConnectionPropertyUInt(connection, 178, 9));
    CComVariant value;
    // The plain value reader takes no default, so it reports an unknown number or a missing
    // connection by returning false.
    EXPECT_FALSE(GetConnectionPropertyValue(connection, 99999, &value));
    EXPECT_FALSE(GetConnectionPropertyValue(nullptr, 136, &value));

    // A caller's property of a capability's name is read the same way, converted.
    CComPtr<IQEConnection> quoted = connect();
    // Set after connect but before the first get_Properties, which is soon enough because the
    // build happens there. With the gate closed there is no built "Supported Link Types", so the
    // name is free for the property of the caller.
    fake_.setInfo(DbInfo_CapabilitiesBeforeLogon, 0);
    CComPtr<IQEProperties> properties;
    ASSERT_EQ(S_OK, quoted->get_Properties(&properties));
    CComPtr<IQEProperty> added;
    ASSERT_EQ(S_OK, zxtest::addProperty(properties, session_, u"Supported Link Types",
                                        CComVariant(u"12"), &added));
    // The text "12" is converted to the number 12, so the property need not have the type of the
    // real capability.
    EXPECT_EQ(12u, GetConnectionPropertyUInt(quoted, 176, 0));
    // "many" is no number and no boolean, so both readers fall back to the default they are given,
    // 3 and true.
    ASSERT_EQ(S_OK, added->put_Value(CComVariant(u"many")));
    EXPECT_EQ(3u, GetConnectionPropertyUInt(quoted, 176, 3)) << "does not convert";
    EXPECT_TRUE(GetConnectionPropertyBool(quoted, 176, true));
}

TEST_F(ConnectionCapabilitiesTest, TheBatchLookupSizeFromTheRegistry) {
    struct Case {
        const char* name;
        std::optional<std::u16string> drivers;
        std::optional<std::u16string> sizes;
        std::optional<int32_t> size; // none: no property
    };
    // The driver name is first searched for in the whole list, with case; if it is not found there
    // is no property. Then the entries are walked together with the sizes, trimmed and without
    // case, up to the matching one. For "zxdb_fake.dll2,q" the search succeeds, no entry matches,
    // and the walk ends with the last size, 8.
    const Case cases[] = {
        {"no list: the driver's answer", std::nullopt, u"50", 25},
        {"another driver listed", u"zxdb_other.dll", u"50", std::nullopt},
        {"listed in capitals (found by a case-sensitive search)", u"ZXDB_FAKE.DLL", u"50",
         std::nullopt},
        {"listed second", u"zxdb_x.dll,zxdb_fake.dll", u"50,70", 70},
        {"listed without sizes", u"zxdb_fake.dll", std::nullopt, 100},
        {"a name matched without case after trimming", u"zxdb_x.dll, zxdb_fake.dll ", u"5, 6 ", 6},
        {"a size that is not a number keeps the one before", u"a.dll,zxdb_fake.dll", u"50,x", 50},
        {"sizes that run out keep the last", u"a.dll,b.dll,zxdb_fake.dll", u"40", 40},
        {"a longer name holding it: the last entry decides", u"zxdb_fake.dll2,q", u"9,8", 8},
        {"a negative size", u"zxdb_fake.dll", u"-3", -3},
    };
    // This answer counts only while no driver list is set; in the first row it gives 25 although a
    // size of 50 is stored.
    fake_.setInfo(DbInfo_BatchLookupSizeForCacheJoin, 25);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setDatabaseValue(u"BatchLookupEnabledDrvNames", c.drivers);
        setDatabaseValue(u"BatchLookupCacheSizeList", c.sizes);
        // A new connection for each row, so that its properties are built from the values just
        // written.
        CComPtr<IQEConnection> connection = connect();
        const std::vector<Capability> all = capabilitiesOf(connection);
        const Capability* batch = find(all, u"Batch lookup size for cache join");
        ASSERT_EQ(c.size.has_value(), batch != nullptr);
        if (!batch) {
            // Without the property the reader gives 0, not the 25 of the driver. An error that may
            // be left from the lookup is taken so that the next row starts without it.
            EXPECT_EQ(0u, objectOf(connection)->getBatchLookupSize());
            zxtest::takeRaised();
            continue;
        }
        EXPECT_EQ(VT_I4, batch->value.vt);
        EXPECT_EQ(*c.size, batch->value.lVal);
        // The size is not limited: -3 stays -3 in the property and reads as 4294967293 through the
        // unsigned getter.
        EXPECT_EQ(uint32_t(*c.size), objectOf(connection)->getBatchLookupSize());
    }
}

TEST_F(ConnectionCapabilitiesTest, ExternalJoinsCanBeTurnedOffInTheRegistry) {
    struct Case {
        std::optional<std::u16string> value;
        bool supported;
    };
    // Only the exact text "1" turns external joins off. It is compared as text, so a space behind
    // it or "true" has no effect.
    const Case cases[] = {
        {std::nullopt, true}, {u"1", false}, {u"1 ", true}, {u"true", true}, {u"0", true},
    };
    fake_.setInfo(DbInfo_CanSupportExternalJoins, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? zxtest::utf8Of(*c.value) : "absent");
        setDatabaseValue(u"CannotSupportExternalJoins", c.value, u"QueryBuilder\\JoinBuilder");
        CComPtr<IQEConnection> connection = connect();
        // The log grows over all rows, so the calls of this row start here. It must be taken
        // before the properties are read, since reading them asks the driver.
        const size_t asked = fake_.callsTo("DbGetInfo").size();
        const std::vector<Capability> all = capabilitiesOf(connection);
        const Capability* external = find(all, u"Can Support External Joins");
        ASSERT_NE(nullptr, external);
        EXPECT_EQ(zxtest::variantText(CComVariant(c.supported)),
                  zxtest::variantText(external->value));
        const auto calls = fake_.callsTo("DbGetInfo");
        const bool askedDriver =
            std::any_of(calls.begin() + ptrdiff_t(asked), calls.end(), [](const auto& call) {
                return call.arg1 == uint32_t(DbInfo_CanSupportExternalJoins);
            });
        // With "1" the registry decides and the driver is not asked at all. An absent value also
        // differs from "1", so then the driver is asked.
        EXPECT_EQ(c.value != u"1", askedDriver);
    }
}

TEST_F(ConnectionCapabilitiesTest, TheRebuildReportsWhatCameAndWentAndKeepsACallersProperty) {
    // With the gate closed, opening and closing change which capabilities exist, and the rebuild
    // has something to report.
    fake_.setInfo(DbInfo_CapabilitiesBeforeLogon, 0);
    CComPtr<IQEConnection> connection = connect();
    CQEConnection* object = objectOf(connection);
    CComPtr<IQEProperties> properties;
    ASSERT_EQ(S_OK, connection->get_Properties(&properties));
    CComPtr<IQEProperty> mine;
    ASSERT_EQ(S_OK, zxtest::addProperty(properties, session_, u"Mine", CComVariant(), &mine));

    // The logon rebuilds: the caller's property stays, in a new collection.
    ASSERT_EQ(S_OK, connection->Open(QEOpenConnection_Default));
    std::vector<std::u16string> expected = joined({&kFirstNames, &kPushDownNames, &kQuoteNames});
    // The rebuild puts the capabilities first and the properties of the caller after them,
    // although "Mine" was there before the logon.
    expected.push_back(u"Mine");
    EXPECT_EQ(expected, namesOf(capabilitiesOf(connection)));

    struct Case {
        const char* name;
        bool open;
        uint32_t changes;
    };
    // The rows build on each other and must stay in this order: the connection is open in the
    // first, closed by the second, and still closed in the third.
    const Case cases[] = {
        {"nothing changed", true, 0},
        {"closed: the push-down and quote capabilities went", false, QEChange_Removed},
        {"closed again: nothing changed", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.open && object->isOpen()) {
            // Closing does not rebuild by itself: the removal is reported by the resync that
            // follows. Opening has already rebuilt, which is why the first row reports nothing.
            ASSERT_EQ(S_OK, connection->Close());
        }
        uint32_t changes = 0;
        ASSERT_EQ(S_OK, object->resyncCapabilityProperties(changes));
        EXPECT_EQ(c.changes, changes);
        CComPtr<IQEProperties> rebuilt;
        // Asked for again in each row, because a rebuild makes a new collection and a pointer from
        // before would show the old one.
        ASSERT_EQ(S_OK, connection->get_Properties(&rebuilt));
        CComPtr<IQEProperty> kept;
        EXPECT_EQ(S_OK, rebuilt->get_Item(CComVariant(u"Mine"), &kept));
        // The property is moved over, not copied, so a pointer the caller holds still refers to
        // the one in use.
        EXPECT_EQ(mine.p, kept.p) << "the same object";
    }
    // The next logon brings them back, before the caller's property.
    ASSERT_EQ(S_OK, connection->Open(QEOpenConnection_Default));
    EXPECT_EQ(expected, namesOf(capabilitiesOf(connection)));
    uint32_t changes = 0;
    ASSERT_EQ(S_OK, object->resyncCapabilityProperties(changes));
    EXPECT_EQ(0u, changes) << "a logon that changes nothing";

    // The first build of a connection without any reports them as added.
    CComPtr<IQEConnection> other = connect();
    // This connection has not been asked for its properties yet. Had get_Properties run first, the
    // resync would find them in place and report 0.
    changes = 0;
    ASSERT_EQ(S_OK, objectOf(other)->resyncCapabilityProperties(changes));
    EXPECT_EQ(uint32_t(QEChange_Added), changes);
}

TEST_F(ConnectionCapabilitiesTest, WithoutAUsableDriverThereAreNone) {
    // Connecting without a driver succeeds; the failure comes when the properties are first
    // needed.
    CComPtr<IQEConnection> none = connect(nullptr);
    CComPtr<IQEProperties> properties;
    EXPECT_EQ(HRESULT(0x80049005u), none->get_Properties(&properties));
    EXPECT_EQ(u"No database connector has been specified.", zxtest::takeRaised().message);
    EXPECT_EQ(nullptr, properties.p);
    // The named readers turn that failure into their default, here false, so code that only asks
    // for a capability need not handle the error.
    EXPECT_FALSE(objectOf(none)->canPushDownSelection()) << "a reader gets its default";
    EXPECT_EQ(E_POINTER, none->get_Properties(nullptr));

    CComPtr<IQEConnection> broken = connect(u"zxdb_fakebroken");
    EXPECT_EQ(HRESULT(0x80049005u), broken->get_Properties(&properties));
    // Only this part of the message is compared. It shows that ".dll" was added to the name the
    // connection was given.
    EXPECT_NE(std::u16string::npos,
              zxtest::takeRaised().message.find(u"'zxdb_fakebroken.dll' could not be loaded"));
    // A failed build leaves no collection behind, not even an empty one that could pass for a
    // driver without capabilities.
    EXPECT_EQ(nullptr, objectOf(broken)->peekCapabilityProperties());
}

} // namespace
