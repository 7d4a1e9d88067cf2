// The connection's capability properties: what its driver can do, read from DbGetInfo once and
// kept as read-only properties in a fixed order (the planner, rowsets and clients read them by
// name), rebuilt after each logon; two of them can be overridden in the registry. Before any
// logon they can be preset from a saved report's connection information.
#include "qeconnection.h"

#include "bstrtext.h"
#include "configkeys.h"
#include "configregistry.h"
#include "connectionproperties.h"
#include "dberrorinfo.h"
#include "qeassert.h"
#include "qeconnectionerrors.h"
#include "qemessage.h"
#include "qeproperties.h"
#include "qeproperty.h"
#include "qepropertyitems.h"
#include "qestringreaders.h"

#include "atl/combstr.h"
#include "atl/comvariant.h"
#include "idatadefpropertybag.h"
#include "ikzxconnectioninfo.h"
#include "zxdb_shared/zxdb_capabilities.h"

#include <charconv>
#include <iterator>
#include <new>
#include <optional>
#include <span>
#include <set>

using NQLib500::SWCharString;

namespace {

// Decides both how an answer is stored, as a boolean or an unsigned 32-bit property, and which
// getter presetCapability uses on the saved bag.
enum class Form { Boolean, Number };
// How a capability's value is found beyond asking the driver.
enum class Rule { Driver, BatchLookupSize, ExternalJoins };

// One row serves two paths: addDriverCapabilities asks the driver by infoId, and
// presetCapabilityProperties finds the same row by nameId to read a saved value. A changed row
// therefore changes both.
struct Capability {
    uint32_t infoId;
    // A message id, not text. Its loaded message is also the key under which a saved report holds
    // the value, so a different id looks up a different saved entry.
    uint32_t nameId;
    uint32_t descriptionId;
    Form form;
    // Stands in when the driver's call fails, not when it answers 0. A preset boolean missing from
    // the bag takes it too; a preset number does not.
    uint32_t defaultValue;
    bool doNotPersist;
    // A rule other than Driver lets the registry decide first, and BatchLookupSize may even leave
    // the property out.
    Rule rule;
};

// Builds a yes/no row; these rows leave doNotPersist false.
constexpr Capability flag(uint32_t infoId, uint32_t nameId, uint32_t descriptionId,
                          uint32_t defaultValue = 0, Rule rule = Rule::Driver) {
    return {infoId, nameId, descriptionId, Form::Boolean, defaultValue, false, rule};
}
// Builds a numeric row. doNotPersist comes before rule in the arguments, so a row that needs a
// rule has to spell out both defaults before it.
constexpr Capability number(uint32_t infoId, uint32_t nameId, uint32_t descriptionId,
                            uint32_t defaultValue = 0, bool doNotPersist = false,
                            Rule rule = Rule::Driver) {
    return {infoId, nameId, descriptionId, Form::Number, defaultValue, doNotPersist, rule};
}

// Asked whatever the state.
constexpr Capability kFirstCapabilities[] = {
    flag(DbInfo_CanConnectAsync, 216, 217),
    flag(DbInfo_CanOpenDataFiles, 143, 164),
    flag(DbInfo_CanAttachToRowsets, 238, 239),
    flag(DbInfo_CanUseConnectionStrings, 144, 165),
    number(DbInfo_DllResourceVersion, 154, 175, 0, true),
    flag(DbInfo_CanShowSqlQuery, 250, 251),
    flag(DbInfo_LinksAreReadOnly, 262, 263),
    flag(DbInfo_TablesAreTableJoined, 264, 265),
    flag(DbInfo_ExternalIndexesAreSupported, 266, 267),
    flag(DbInfo_CanSupportCustomizedQueryBuilder, 293, 294),
    flag(DbInfo_AddLinkPushDownToFilter, 1024, 1025, 1),
    flag(DbInfo_UseJoinedTableCache, 1026, 1027),
    number(DbInfo_BatchLookupSizeForCacheJoin, 1028, 1029, 0, false, Rule::BatchLookupSize),
};

// Asked before logon only when the driver's gate allows it.
constexpr Capability kPushDownCapabilities[] = {
    flag(DbInfo_CanPushDownSorting, 134, 155),
    flag(DbInfo_CanPushDownGrouping, 135, 156),
    flag(DbInfo_CanPushDownSelection, 136, 157),
    flag(DbInfo_CanPushDownSelectIsNull, 137, 158),
    flag(DbInfo_CanPushDownOrSelections, 138, 159),
    flag(DbInfo_CanPushDownAggregation, 139, 160),
    flag(DbInfo_ExpressionsSupported, 140, 161),
    flag(DbInfo_CanDoSelectDistinct, 141, 162),
    flag(DbInfo_CanExecuteAsynchronously, 142, 163),
    flag(DbInfo_CanScrollRowsets, 145, 166),
    flag(DbInfo_CanUseBookmarks, 146, 167),
    number(DbInfo_SupportedJoinTypes, 147, 168, 0xFFFFFFFFu),
    number(DbInfo_SupportedLinkTypes, 176, 177, 0xFFFFFFFFu),
    flag(DbInfo_FetchValuesSequentially, 236, 237),
    flag(DbInfo_CanExecuteCommand, 248, 249),
    flag(DbInfo_ApplyInnerJoinsFirst, 252, 253),
    flag(DbInfo_SortLinksByJoinType, 268, 269),
    flag(DbInfo_SortLinksByLevel, 270, 271),
    flag(DbInfo_AvoidCyclicSmartLinks, 273, 274),
    flag(DbInfo_AvoidManyToOneSmartLinks, 275, 276),
    flag(DbInfo_CanVerifyLightly, 277, 278),
    flag(DbInfo_CanHandleParameterizedCommand, 1013, 1014),
    flag(DbInfo_CanSupportExternalJoins, 1019, 1020, 0, Rule::ExternalJoins),
    flag(DbInfo_PushDownOnStoredProcedures, 295, 296),
};

// Each answer holds a prefix character in its high half and a suffix in its low half.
struct QuotePair {
    // One driver call yields two properties, so a single info id is matched with two names and two
    // descriptions.
    uint32_t infoId;
    uint32_t prefixName, prefixDescription;
    uint32_t suffixName, suffixDescription;
};
constexpr QuotePair kQuotePairs[] = {
    {DbInfo_QuotePrefixSuffix, 148, 169, 151, 172},
    {DbInfo_QuotePrefixSuffix2, 149, 170, 152, 173},
    {DbInfo_QuotePrefixSuffix3, 150, 171, 153, 174},
};

// The names of the capabilities the engine reads.
enum : uint32_t {
    // These repeat name ids from the tables above. The two have to agree, since the getters below
    // find a property by this number alone.
    kCanPushDownSelection = 136,
    kFetchValuesSequentially = 236,
    kCanExecuteCommand = 248,
    kPushDownOnStoredProcedures = 295,
    kCanHandleParameterizedCommand = 1013,
    kAddLinkPushDownToFilter = 1024,
    kUseJoinedTableCache = 1026,
    kBatchLookupSize = 1028,
};

// Used when drivers are named but the size list is absent or empty, and as the starting size until
// a list entry parses as a number.
constexpr uint32_t kDefaultBatchLookupSize = 100;
// Counts char16_t units, for the name list and the size list alike.
constexpr uint32_t kBatchLookupBufferSize = 255;
constexpr uint32_t kJoinBuilderBufferSize = 200;
constexpr char16_t kJoinBuilderSubkey[] = u"QueryBuilder\\JoinBuilder";

// One read-only capability property; a property of the same name is replaced.
void addCapability(CQEProperties& properties, uint32_t nameId, uint32_t descriptionId,
                   QEValueTypeEnum type, const CComVariant& value, bool doNotPersist) {
    // A property that cannot be added is asserted on and skipped; the building of the others goes
    // on and its caller gets no error.
    if (FAILED(properties.addStandardProperty(nameId, descriptionId, type, value, true,
                                              doNotPersist, true)))
        QE_ASSERT(false);
}

void addCapabilityValue(CQEProperties& properties, const Capability& capability, uint32_t value) {
    // Any nonzero answer counts as true, so an answer of 2 is stored as a plain true.
    if (capability.form == Form::Boolean) {
        addCapability(properties, capability.nameId, capability.descriptionId, QEBooleanValue,
                      CComVariant(value != 0), capability.doNotPersist);
        return;
    }
    // The property has to exist before its value can be replaced below, so it is first added with
    // its unsigned value and then looked up by name.
    addCapability(properties, capability.nameId, capability.descriptionId, QEInt32uValue,
                  CComVariant(value), capability.doNotPersist);
    // The unsigned answer keeps its 32 bits in a VT_I4.
    CComPtr<IQEProperty> made = properties.findStandardProperty(capability.nameId);
    // The same bits are stored again as a signed value: 0xFFFFFFFF, the default for the join
    // types, ends up as -1 in the variant, and a reader has to turn it back into an unsigned
    // number.
    if (CQEProperty* property = dynamic_cast<CQEProperty*>(made.p))
        property->setValueAsIs(CComVariant(int32_t(value)));
}

// The capability the driver answers under that name; null for none.
const Capability* findCapability(uint32_t nameId) {
    // Searches both tables one after the other. The result points into constant tables, so it
    // stays valid and must not be freed.
    for (std::span<const Capability> table :
         {std::span<const Capability>(kFirstCapabilities),
          std::span<const Capability>(kPushDownCapabilities)}) {
        for (const Capability& capability : table) {
            if (capability.nameId == nameId)
                return &capability;
        }
    }
    // A quote character's name ends here, which is how presetCapabilityProperties knows to read
    // that entry as text.
    return nullptr;
}

// The description of a quote character's name; 0 for a name that is none.
uint32_t quoteDescription(uint32_t nameId) {
    // For example 148, a prefix name, gives 169, and 151, the suffix of the same pair, gives 172.
    for (const QuotePair& pair : kQuotePairs) {
        if (pair.prefixName == nameId)
            return pair.prefixDescription;
        if (pair.suffixName == nameId)
            return pair.suffixDescription;
    }
    return 0;
}

// The capabilities a saved report's connection information presets, in this order: those the
// driver answers, read in their form, and the quote characters, read as text. "Push Down on
// Stored Procedures" and "Batch lookup size for cache join" are not among them.
constexpr uint32_t kPresetCapabilities[] = {
    216, 143, 238, 144, 154, 250, 262, 264, 266, 134, 135,  136,  137, 138,  139,  140,  141,
    142, 145, 146, 147, 176, 236, 248, 252, 268, 270, 273,  275,  277, 148,  151,  149,  152,
    150, 153, 1013, 1019, 293, 1024, 1026,
};

bool readDatabaseValue(const char16_t* subkey, const char16_t* valueName, char16_t* buffer,
                       uint32_t bufferSize) {
    // An empty entry counts as a missing one, so clearing a value in the registry has the same
    // effect as deleting it.
    return ReadConfigString(kDatabaseKey, subkey, valueName, buffer, bufferSize) && buffer[0];
}

// A size entry that is a decimal number (signed 32-bit); none for any other text.
std::optional<int32_t> decimalSize(const SWCharString& entry) {
    const std::string text = entry.toUtf8();
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars takes a minus sign but no plus sign, so a leading plus is stepped over first.
    if (first != last && *first == '+')
        ++first;
    int32_t size = 0;
    const auto [end, failed] = std::from_chars(first, last, size);
    // The whole text must be used up: "200" gives 200, while "200x", an empty text and a number
    // beyond 32 bits each give none.
    if (failed != std::errc() || end != last || first == last)
        return std::nullopt;
    return size;
}

// Orders names without regard to case, so the resync below treats two spellings that differ only
// in case as one property.
struct NoCaseLess {
    bool operator()(const SWCharString& a, const SWCharString& b) const noexcept {
        return SWCharString::compareNoCase(a, b) < 0;
    }
};
using NameSet = std::set<SWCharString, NoCaseLess>;

// Items that share a name fall together in the set, so its size can be smaller than the number of
// items.
NameSet namesOf(const std::vector<CComPtr<IQEProperty>>& items) {
    NameSet names;
    for (const CComPtr<IQEProperty>& item : items)
        names.insert(GetNameString(item.p));
    return names;
}

} // namespace

uint32_t CQEConnection::getInfo(uint32_t infoId, uint32_t defaultValue) {
    // Having no driver is a caller's mistake here, hence the assertion; the default is still
    // returned so that a caller can go on.
    if (!dbDll) {
        QE_ASSERT(false);
        return defaultValue;
    }
    uint32_t value = 0;
    DbErrorInfo* chain = nullptr;
    const DbResult result = dbDll->getInfo(dllServerHandle, infoId, &value, &chain);
    // The error details are dropped on both outcomes, because a capability the driver cannot
    // report is answered by the default and not raised as an error.
    ReleaseDbErrorInfo(chain);
    return result == DbErr_NoError ? value : defaultValue;
}

// An answer of true makes buildCapabilityProperties skip the driver check and the driver's
// capabilities, leaving just the properties passed to it.
bool CQEConnection::hasNoOwnDriver() const {
    return false;
}

namespace {

// "Batch lookup size for cache join": the driver's answer, unless the registry names drivers
// whose size it gives; a driver it does not name gets no property.
std::optional<uint32_t> batchLookupSize(CQEConnection& connection) {
    char16_t names[kBatchLookupBufferSize] = {};
    // Without a list of names the registry has no say, and the driver is asked in the usual way.
    if (!readDatabaseValue(nullptr, u"BatchLookupEnabledDrvNames", names, kBatchLookupBufferSize))
        return connection.getInfo(DbInfo_BatchLookupSizeForCacheJoin, 0);
    const SWCharString driver = connection.getDbDll()->getDllName();
    // No value, unlike a size of 0, makes the caller leave the property out altogether.
    if (!SWCharString(names).contains(driver))
        return std::nullopt;
    char16_t sizes[kBatchLookupBufferSize] = {};
    if (!readDatabaseValue(nullptr, u"BatchLookupCacheSizeList", sizes, kBatchLookupBufferSize))
        return kDefaultBatchLookupSize;
    // The sizes pair with the names by position; an entry that is no number keeps the size
    // before it.
    const std::vector<SWCharString> nameEntries = SWCharString(names).split(u',');
    const std::vector<SWCharString> sizeEntries = SWCharString(sizes).split(u',');
    int32_t size = int32_t(kDefaultBatchLookupSize);
    // With names "a,b,c" and sizes "50,,200", driver b gets 50, because its empty entry keeps the
    // size before it, and driver c gets 200. With sizes "x,70", driver a gets the starting 100.
    for (size_t i = 0; i < nameEntries.size(); ++i) {
        SWCharString name = nameEntries[i];
        // A size list shorter than the name list is read as if it ended in empty entries, so the
        // later names keep the last size given.
        SWCharString sizeEntry = i < sizeEntries.size() ? sizeEntries[i] : SWCharString();
        if (const std::optional<int32_t> parsed = decimalSize(sizeEntry.trim()))
            size = *parsed;
        // The match is tested after the size is taken, so the driver's own entry counts before the
        // loop stops.
        if (name.trim().equalsNoCase(driver))
            break;
    }
    return uint32_t(size);
}

// "Can Support External Joins": false when the registry says exactly "1", else the driver's.
uint32_t externalJoinsSupported(CQEConnection& connection) {
    // The registry can only turn this capability off. A missing value, or any text other than "1",
    // leaves the answer to the driver.
    char16_t text[kJoinBuilderBufferSize] = {};
    if (ReadConfigString(kDatabaseKey, kJoinBuilderSubkey, u"CannotSupportExternalJoins", text,
                         kJoinBuilderBufferSize) &&
        std::u16string_view(text) == u"1")
        return 0;
    return connection.getInfo(DbInfo_CanSupportExternalJoins, 0);
}

} // namespace

// Adds the properties in three stages: those asked in any state, those behind the gate or an open
// connection, and the quote characters, which need an open connection. The order of the tables is
// the order of the properties.
void CQEConnection::addDriverCapabilities(CQEProperties& properties) {
    const auto add = [&](const Capability& capability) {
        // Stays empty when a rule decides that the driver gets no such property, and then nothing
        // is added.
        std::optional<uint32_t> value;
        switch (capability.rule) {
        case Rule::Driver:
            value = getInfo(capability.infoId, capability.defaultValue);
            break;
        case Rule::BatchLookupSize:
            value = batchLookupSize(*this);
            break;
        case Rule::ExternalJoins:
            value = externalJoinsSupported(*this);
            break;
        }
        if (value)
            addCapabilityValue(properties, capability, *value);
    };
    for (const Capability& capability : kFirstCapabilities)
        add(capability);
    // A driver that cannot tell before logon says so through the gate.
    const uint32_t gate = getInfo(DbInfo_CapabilitiesBeforeLogon, 1);
    if (!isOpen() && gate == 0)
        return;
    for (const Capability& capability : kPushDownCapabilities)
        add(capability);
    // Before logon the list ends here, so the quote properties first appear when the list is built
    // on an open connection.
    if (!isOpen())
        return;
    for (const QuotePair& pair : kQuotePairs) {
        // An answer of 0x005B005D gives "[" as the prefix, from 0x005B, and "]" as the suffix,
        // from 0x005D.
        const uint32_t answer = getInfo(pair.infoId, 0);
        const auto quote = [](uint32_t half) {
            // The mask lets the suffix call pass the whole answer unshifted, as just the low 16
            // bits are used.
            const char16_t c = char16_t(half & 0xFFFFu);
            // A zero half means no quote character and becomes an empty string, so the property is
            // there in either case.
            return c ? CComVariant(std::u16string_view(&c, 1)) : CComVariant(u"");
        };
        addCapability(properties, pair.prefixName, pair.prefixDescription, QEStringValue,
                      quote(answer >> 16), false);
        addCapability(properties, pair.suffixName, pair.suffixDescription, QEStringValue,
                      quote(answer), false);
    }
}

HRESULT CQEConnection::buildCapabilityProperties(const std::vector<CComPtr<IQEProperty>>* extra) {
    // An existing list is kept, even one that was preset or built before logon. Fresh driver
    // answers need the member cleared first, as resyncCapabilityProperties does.
    if (capabilityProperties)
        return S_OK;
    const bool noOwnDriver = hasNoOwnDriver();
    if (!noOwnDriver) {
        if (!dbDll)
            return raise(kQEConnectionNoDriver, kQENoDriverMessage);
        // The driver is verified only when the caller brings no properties of its own.
        if (!extra) {
            DbErrorInfo* chain = nullptr;
            const DbResult result = dbDll->verifyInitialized(&chain);
            // The error chain goes to raiseDriverError on this path; it is released here only on
            // success.
            if (result != DbErr_NoError)
                return raiseDriverError(result, chain);
            ReleaseDbErrorInfo(chain);
        }
    }
    CQEProperties* made = nullptr;
    const HRESULT hr = CQEProperties::Create(&made, qeSession, false, true, false);
    if (FAILED(hr))
        return hr;
    try {
        // The caller's properties go in before the driver's, so they come first in the order, and
        // a driver capability of the same name takes the place of one of them.
        if (extra) {
            for (const CComPtr<IQEProperty>& property : *extra)
                made->appendProperty(property, true);
        }
        if (!noOwnDriver)
            addDriverCapabilities(*made);
    } catch (const std::bad_alloc&) {
        // The collection is still held by a plain pointer at this point, so each handler has to
        // release it itself.
        static_cast<IQEProperties*>(made)->Release();
        return raise(E_OUTOFMEMORY);
    } catch (const CAtlException& failure) {
        static_cast<IQEProperties*>(made)->Release();
        return raise(failure);
    }
    // Set only once the list is complete, so a failed build leaves the member null and a later
    // call tries again. The creator's reference passes to the member.
    capabilityProperties = made;
    return S_OK;
}

HRESULT CQEConnection::resyncCapabilityProperties(uint32_t& changes) {
    // With no earlier list there is nothing to compare, so the result is reported as added, even
    // if the build then fails.
    if (!capabilityProperties) {
        changes |= QEChange_Added;
        return buildCapabilityProperties();
    }
    CComPtr<IQEProperties> old;
    // The exchange takes the list out of the member, without which the build below would return at
    // once, and Attach takes over its reference without adding one. The old list lives until this
    // method returns.
    old.Attach(std::exchange(capabilityProperties, nullptr));
    const HRESULT hr = buildCapabilityProperties();
    // The old list is not put back: after a failed rebuild the connection has none, and the next
    // getProperties call builds it again.
    if (FAILED(hr))
        return hr;
    try {
        const std::vector<CComPtr<IQEProperty>> oldItems = PropertyItems(old);
        const NameSet oldNames = namesOf(oldItems);
        NameSet newNames = namesOf(PropertyItems(capabilityProperties));
        // Counted before the callers' properties are carried over, so it covers just the names the
        // driver's new answers brought in.
        size_t added = 0;
        for (const SWCharString& name : newNames)
            added += oldNames.contains(name) ? 0 : 1;
        // What a caller added survives the rebuild; what the driver said does not.
        for (const CComPtr<IQEProperty>& property : oldItems) {
            LONG attributes = 0;
            // A property whose attributes cannot be read is treated like one of the driver's and
            // dropped.
            if (FAILED(property->get_Attributes(&attributes)) ||
                (attributes & QEPropAttribute_SystemProperty))
                continue;
            // The insert succeeds only for a name not yet in the new list, so a new driver answer
            // wins over a caller's property of that name, and one name is carried over once.
            if (newNames.insert(GetNameString(property.p)).second)
                capabilityProperties->appendProperty(property, true);
        }
        const size_t oldCount = oldItems.size();
        const size_t newCount = PropertyItems(capabilityProperties).size();
        // With 40 old items and 2 new names, a list that lost nothing has 42 items. If it has 41,
        // one old item is gone and the change is reported as removed as well as added.
        QE_ASSERT(oldCount + added >= newCount);
        if (added > 0)
            changes |= QEChange_Added;
        if (oldCount + added > newCount)
            changes |= QEChange_Removed;
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }
    return S_OK;
}

HRESULT CQEConnection::getProperties(IQEProperties** ppProperties) {
    if (!ppProperties)
        return raise(E_POINTER);
    *ppProperties = nullptr;
    // Built on first use, so the answers reflect the connection's state at that moment, until the
    // next resync.
    if (!capabilityProperties) {
        const HRESULT hr = buildCapabilityProperties();
        if (FAILED(hr))
            return hr;
    }
    if (!capabilityProperties)
        return raise(E_FAIL);
    *ppProperties = capabilityProperties;
    (*ppProperties)->AddRef();
    // The caller receives its own reference and must release it; the collection itself is shared,
    // not copied.
    return S_OK;
}

HRESULT CQEConnection::get_Properties(IQEProperties** ppProperties) {
    return getProperties(ppProperties);
}

// This and the getters below look the value up in the property list by name id instead of asking
// the driver, so they see presets and registry overrides too.
bool CQEConnection::canPushDownSelection() {
    return GetConnectionPropertyBool(this, kCanPushDownSelection, false);
}

// This name is not among the presets, so a list preset from a saved report holds no value for it.
bool CQEConnection::canPushDownOnStoredProcedures() {
    return GetConnectionPropertyBool(this, kPushDownOnStoredProcedures, false);
}

bool CQEConnection::addLinkPushDownToFilter() {
    return GetConnectionPropertyBool(this, kAddLinkPushDownToFilter, false);
}

bool CQEConnection::useJoinedTableCache() {
    return GetConnectionPropertyBool(this, kUseJoinedTableCache, false);
}

// The property is absent when the registry's list leaves this driver out, and 0 is passed as the
// value for that case.
uint32_t CQEConnection::getBatchLookupSize() {
    return GetConnectionPropertyUInt(this, kBatchLookupSize, 0);
}

bool CQEConnection::fetchValuesSequentially() {
    return GetConnectionPropertyBool(this, kFetchValuesSequentially, false);
}

bool CQEConnection::canExecuteCommand() {
    return GetConnectionPropertyBool(this, kCanExecuteCommand, false);
}

bool CQEConnection::canHandleParameterizedCommand() {
    return GetConnectionPropertyBool(this, kCanHandleParameterizedCommand, false);
}

namespace {

// A capability preset from the bag of saved properties: a boolean (the capability's default when
// the bag lacks it) or a number (0 when it lacks it or the value is no unsigned 32-bit number).
void presetCapability(CQEProperties& properties, const Capability& capability,
                      IDataDefPropertyBag& bag, const CComBSTR& name) {
    if (capability.form == Form::Boolean) {
        VARIANT_BOOL flag = VARIANT_FALSE;
        // The default applies only when the read fails; a saved false stays false, even for a
        // capability whose default is true.
        const bool value = SUCCEEDED(bag.GetBooleanValue(name, &flag))
                               ? flag != VARIANT_FALSE
                               : capability.defaultValue != 0;
        addCapabilityValue(properties, capability, value ? 1 : 0);
        return;
    }
    CComVariant saved;
    CComVariant number;
    uint32_t value = 0;
    // The conversion also accepts a number saved as text, so "100" gives 100. A failure leaves 0,
    // even for the join and link types, whose default is all bits set.
    if (SUCCEEDED(bag.GetVariantValue(name, &saved)) &&
        SUCCEEDED(VariantChangeType(&number, &saved, 0, VT_UI4)))
        value = number.ulVal;
    addCapabilityValue(properties, capability, value);
}

} // namespace

HRESULT CQEConnection::presetCapabilityProperties(IKZXConnectionInfo* connectionInfo) {
    // Presets never replace a list that exists. Once made, they in turn keep
    // buildCapabilityProperties from asking the driver until a resync.
    if (capabilityProperties)
        return S_OK;
    // Created straight into the member, unlike in buildCapabilityProperties, so the errors below
    // leave a list behind and a second call returns early.
    HRESULT hr = CQEProperties::Create(&capabilityProperties, qeSession, false, true, false);
    if (FAILED(hr))
        return hr;
    // The new collection stays, empty, when the saved properties cannot be read.
    CComPtr<IDataDefPropertyBag> attributes;
    hr = connectionInfo->get_Attributes(&attributes);
    if (FAILED(hr))
        return hr;
    if (!attributes)
        return raise(E_FAIL);
    CComPtr<IUnknown> nested;
    // The capabilities sit in a bag of their own, nested inside the connection's attributes.
    hr = attributes->GetObjectValue(CComBSTR(u"QE_QEProperties"), &nested);
    if (FAILED(hr))
        return hr;
    CComPtr<IDataDefPropertyBag> saved;
    // A nested object that is missing or is no bag is not an error to the caller: the list stays
    // empty and the call succeeds.
    if (!nested || FAILED(nested->QueryInterface(IID_IDataDefPropertyBag,
                                                 reinterpret_cast<void**>(&saved))) ||
        !saved) {
        QE_ASSERT(false);
        return S_OK;
    }
    try {
        for (uint32_t nameId : kPresetCapabilities) {
            // The loaded message text is the key in the saved bag, so an entry is found only if it
            // was saved under the same text.
            const CComBSTR name(LoadQEMessage(nameId, nullptr).view());
            if (const Capability* capability = findCapability(nameId)) {
                presetCapability(*capabilityProperties, *capability, *saved, name);
                continue;
            }
            CComBSTR text;
            // A missing quote character is added as an empty string, the same value a zero half of
            // the driver's answer gives.
            if (FAILED(saved->GetStringValue(name, &text)))
                text.Empty();
            addCapability(*capabilityProperties, nameId, quoteDescription(nameId), QEStringValue,
                          CComVariant(BstrView(text)), false);
        }
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    } catch (const CAtlException& failure) {
        return raise(failure);
    }
    return S_OK;
}
