// The saved record of a connection.
#include "qeconnection.h"

#include "bstrtext.h"
#include "drivername.h"
#include "kzxquerydefhelper.h"
#include "qeexpressionfield.h"
#include "qeparameter.h"
#include "qeparameters.h"
#include "qepersisthelpers.h"
#include "qeproperties.h"
#include "qeproperty.h"
#include "qerecordio.h"
#include "qesession.h"
#include "qetable.h"

#include "atl/combstr.h"
#include "atl/comptr.h"
#include "atl/comvariant.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using NQLib500::SWCharString;

namespace {

// Written with each record and compared when loading: the binary logon data is read above 2304 and
// the connection parameters above 2305. A record of version 2305 therefore has the first but not
// the second.
constexpr uint16_t kConnectionVersion = 2306;
constexpr std::u16string_view kSemanticLayerDriver = u"zxdb_zolvane.dll";
constexpr std::u16string_view kQueryDefinition = u"Query Definition";
// Logon properties that belong to the saving program's own bookkeeping: not loaded back.
constexpr std::u16string_view kDroppedLogonProperties[] = {u"Use Saved Properties",
                                                           u"Refreshed From Repository"};

// A property whose name cannot be read counts as not dropped and is loaded. The comparison is
// exact, including case.
bool isDroppedLogonProperty(IQEProperty* property) {
    CComBSTR name;
    if (FAILED(property->get_Name(&name)))
        return false;
    const std::u16string_view text(name.m_str ? name.m_str : u"", name.Length());
    for (std::u16string_view dropped : kDroppedLogonProperties) {
        if (text == dropped)
            return true;
    }
    return false;
}

// Takes the "Query Definition" property out of the logon properties for the time of the write
// and puts it back on every path.
class QueryDefinitionAside {
public:
    QueryDefinitionAside(CQEProperties* logon, bool semanticLayer) : properties(logon) {
        if (!semanticLayer || !properties)
            return;
        // Passing data() alone works because the view covers a whole literal, which ends in a
        // terminator.
        const CComVariant key(kQueryDefinition.data());
        // A missing property is no error: the pointer stays null, and both the destructor and
        // get() then treat it as nothing taken out.
        if (FAILED(properties->get_Item(key, &property)) || !property) {
            property.Release();
            return;
        }
        // The reference taken above keeps the property alive once the collection lets go of it. If
        // the removal fails the constructor throws, so the destructor does not run and the
        // property is not appended a second time.
        const HRESULT removed = properties->Remove(key);
        QE_ASSERT(SUCCEEDED(removed));
        if (FAILED(removed))
            throw QEException(removed);
    }
    ~QueryDefinitionAside() {
        if (!property)
            return;
        // A destructor has no way to return the failure, so it is only asserted.
        const HRESULT back = properties->appendProperty(property, true);
        QE_ASSERT(SUCCEEDED(back));
        (void)back;
    }
    QueryDefinitionAside(const QueryDefinitionAside&) = delete;
    QueryDefinitionAside& operator=(const QueryDefinitionAside&) = delete;

    // Lent without a reference: valid while this object lives, and null when nothing was taken
    // out.
    IQEProperty* get() const noexcept { return property; }

private:
    // Not owned; the collection must outlive this object, which uses it again in the destructor.
    CQEProperties* properties;
    CComPtr<IQEProperty> property;
};

// Frees a buffer of the C heap.
struct FreeBuffer {
    void operator()(BYTE* bytes) const noexcept { std::free(bytes); }
};

} // namespace

HRESULT CQEConnection::prepareToSave(QESaveState& persistState) {
    // Registers the connection to be saved after its session, before its own collections are
    // prepared.
    HRESULT hr = registerForSaveAfter(persistState, this, static_cast<IQEPersist*>(qeSession));
    if (FAILED(hr))
        return hr;
    CComPtr<IQEProperties> logon;
    hr = get_LogonProperties(&logon);
    if (FAILED(hr))
        return hr;
    PrepareCollectionToSave(logon.p, persistState);
    CComPtr<IQEProperties> capabilities;
    // Capabilities that cannot be read are passed over, while missing logon properties above stop
    // the preparation.
    if (SUCCEEDED(get_Properties(&capabilities)))
        PrepareCollectionToSave(capabilities.p, persistState);
    return S_OK;
}

// The order of the writes is the format: load reads the strings and collections back in this same
// sequence, so a change here needs the matching change there.
HRESULT CQEConnection::saveObject(QESaveState& persistState, QERecordArchiveBase& archive) {
    BeginSavedRecord(archive, persistState, kQETagConnection, this, kConnectionVersion);
    const SWCharString driverName = dbDll ? dbDll->getDllName() : SWCharString();
    archive.writeString(u"DatabaseDLL", driverName);
    CComBSTR type;
    // The getters are asked first, and the stored members serve only when a getter fails.
    archive.writeString(u"DatabaseType", SUCCEEDED(get_DatabaseType(&type))
                                             ? SWCharString(BstrView(type.m_str))
                                             : databaseType);
    CComBSTR server;
    archive.writeString(u"ServerName", SUCCEEDED(get_ServerName(&server))
                                           ? SWCharString(BstrView(server.m_str))
                                           : serverName);
    CComPtr<IQEProperties> logon;
    HRESULT hr = get_LogonProperties(&logon);
    if (FAILED(hr))
        return hr;
    // Both names go through the same key function, so they are compared in one normal form and not
    // as spelled. Without a driver the name is empty.
    const bool semanticLayer = DriverNameKey(driverName) == DriverNameKey(kSemanticLayerDriver);
    {
        // Lives to the end of this block, so the logon properties are written without the query
        // definition, which goes into the binary logon data instead. Error returns and exceptions
        // inside the block put it back too.
        QueryDefinitionAside queryDefinition(logonProperties, semanticLayer);
        SaveCollection(logon.p, persistState, kQETagLogonProperties, true);
        CComPtr<IQEProperties> capabilities;
        // Failure here does not stop the save; the pointer is cleared so that the collection is
        // saved from null.
        if (FAILED(get_Properties(&capabilities)))
            capabilities.Release();
        SaveCollection(capabilities.p, persistState, kQETagProperties, true);
        zx::qe::saveElements(persistState.getTablesOfConnection(this), persistState, kQETagTables, false);
        std::vector<IQEPersist*> fields;
        for (QEBase* field : expressionFields) {
            // The set holds base pointers, so the cast finds the field class, through which its
            // persist interface is reached.
            auto* persist = dynamic_cast<CQEExpressionField*>(field);
            QE_ASSERT(persist != NULL);
            if (!persist)
                return raise(E_UNEXPECTED);
            fields.push_back(static_cast<IQEPersist*>(persist));
        }
        zx::qe::saveElements(fields, persistState, kQETagExpressionFields, true);
        // Must stay inside the block, because the pointer is lent by the guard.
        writeBinaryLogonData(archive, queryDefinition.get());
    }
    CComPtr<IQEParameters> parameters;
    // On an open connection whose parameters were never read, this asks the driver, so saving can
    // fail with a driver error.
    hr = get_ConnectionParameters(&parameters);
    if (FAILED(hr))
        return hr;
    SaveCollection(parameters.p, persistState, kQETagConnectionParameters, false);
    archive.endRecord();
    return S_OK;
}

void CQEConnection::writeBinaryLogonData(QERecordArchiveBase& archive,
                                         IQEProperty* queryDefinition) {
    // Writes the query definition in binary form when there is one and each conversion succeeds;
    // otherwise the bytes the connection already holds are written under the same name.
    if (queryDefinition) {
        CComVariant value;
        CComQIPtr<IKZXQueryDefinition> definition;
        // The value must be a non-null interface pointer. The assignment then queries it for
        // IKZXQueryDefinition and leaves null when the object does not support it.
        if (SUCCEEDED(queryDefinition->get_Value(&value)) &&
            (value.vt == VT_UNKNOWN || value.vt == VT_DISPATCH) && value.punkVal)
            definition = value.punkVal;
        CComBSTR text;
        BYTE* made = nullptr;
        uint32_t size = 0;
        if (definition && SUCCEEDED(QueryDefinitionToText(definition, &text)) &&
            SUCCEEDED(TextToBinaryLogonData(text, &made, &size))) {
            std::unique_ptr<BYTE, FreeBuffer> bytes(made);
            archive.writeBytes(u"BinaryLogonData", bytes.get(), size);
            // The bytes are kept for the connection only when it holds none. This has to follow
            // the write, since release() empties the local owner; in the other case that owner
            // frees them.
            if (!binaryLogonData && bytes) {
                binaryLogonData.reset(bytes.release());
                binaryLogonDataLength = size;
            }
            return;
        }
        // The connection's own data is written instead.
        QE_ASSERT(false);
    }
    // With no data held the length is written as 0, whatever the length member says.
    archive.writeBytes(u"BinaryLogonData", static_cast<const BYTE*>(binaryLogonData.get()),
                       binaryLogonData ? binaryLogonDataLength : 0);
}

HRESULT CQEConnection::CreateFromArchive(CQESession* session, QELoadState& persistState,
                                         QERecordArchiveBase& archive, uint16_t version,
                                         uint32_t id, CQEConnection** ppConnection) noexcept {
    if (!ppConnection)
        return E_POINTER;
    *ppConnection = nullptr;
    CQEConnection* made = nullptr;
    HRESULT hr = CreateInstance(&made, session);
    if (FAILED(hr))
        return hr;
    // Keeps the new connection alive during the load and releases it if the load fails.
    CComPtr<IQEPersist> held(static_cast<IQEPersist*>(made));
    // load reports failure by throwing, whereas this method is noexcept and returns an HRESULT, so
    // the load runs as a step whose result is checked here.
    hr = RunPersistStep(session, [&] {
        made->load(persistState, archive, version, id);
        return S_OK;
    });
    if (FAILED(hr))
        return hr;
    // This reference is the caller's; the local one goes on return.
    static_cast<IQEConnection*>(made)->AddRef();
    *ppConnection = made;
    return S_OK;
}

void CQEConnection::load(QELoadState& persistState, QERecordArchiveBase& archive, uint16_t version,
                         uint32_t id) {
    setIsOffline(true);
    // Registered under its saved id before the tables, fields and parameters are read, so the
    // connection is already known to the load state by then.
    ThrowIfFailed(persistState.registerObject(this, id));
    SWCharString driverName;
    SWCharString savedType;
    archive.readString(u"DatabaseDLL", driverName);
    archive.readString(u"DatabaseType", savedType);
    // The driver is chosen as for a caller; choosing it empties the type, which the loaded
    // connection keeps as saved until a logon tells another.
    CComBSTR driver(driverName.view());
    // Ensures the setter gets a real, empty string and not a null pointer when no driver name was
    // saved.
    if (!driver.m_str)
        driver = u"";
    ThrowIfFailed(put_DatabaseDLL(driver));
    databaseType = savedType;
    archive.readString(u"ServerName", serverName);

    uint32_t count = archive.readCollection(kQETagLogonProperties);
    if (count > 0) {
        QE_ASSERT(logonProperties == NULL);
        ThrowIfFailed(ensureLogonProperties());
    }
    for (uint32_t i = 0; i < count; ++i) {
        CQEProperty* loaded = nullptr;
        ThrowIfFailed(CQEProperty::CreateFromArchive(&loaded, qeSession, persistState, archive));
        CComPtr<IQEProperty> property;
        // Attach takes over the reference from the creation without adding one. A dropped property
        // is still read from the archive first, and is then freed at the end of the pass.
        property.Attach(loaded);
        if (!isDroppedLogonProperty(property))
            ThrowIfFailed(logonProperties->appendProperty(property, true));
    }
    archive.endReadCollection();

    count = archive.readCollection(kQETagProperties);
    // The capabilities are gathered first because the collection is built from the whole list at
    // once; with none saved it is left unbuilt.
    std::vector<CComPtr<IQEProperty>> capabilities;
    for (uint32_t i = 0; i < count; ++i) {
        CQEProperty* loaded = nullptr;
        ThrowIfFailed(CQEProperty::CreateFromArchive(&loaded, qeSession, persistState, archive));
        capabilities.emplace_back().Attach(loaded);
    }
    archive.endReadCollection();
    if (!capabilities.empty()) {
        QE_ASSERT(capabilityProperties == NULL);
        ThrowIfFailed(buildCapabilityProperties(&capabilities));
    }

    count = archive.readCollection(kQETagTables);
    for (uint32_t i = 0; i < count; ++i) {
        CQETable* table = nullptr;
        ThrowIfFailed(CQETable::CreateFromArchive(&table, qeSession, *this, persistState, archive));
    }
    archive.endReadCollection();

    QE_ASSERT(expressionFields.empty());
    count = archive.readCollection(kQETagExpressionFields);
    for (uint32_t i = 0; i < count; ++i) {
        CQEExpressionField* field = nullptr;
        ThrowIfFailed(
            CQEExpressionField::CreateFromArchive(&field, qeSession, *this, persistState, archive));
        CComPtr<IQEExpressionField> held;
        held.Attach(field);
        expressionFields.insert(field);
        // If the registration fails the field is taken out of the set again, since the local
        // reference is about to go and the set must not keep that pointer.
        if (FAILED(field->addDependentObject(this))) {
            expressionFields.erase(field);
            throw QEException(E_OUTOFMEMORY);
        }
    }
    archive.endReadCollection();

    if (version > 2304) {
        // The old bytes and their length are cleared together before reading, so a read that
        // throws does not leave a length without data.
        binaryLogonData.reset();
        binaryLogonDataLength = 0;
        binaryLogonData.reset(ReadHeapBytes(archive, u"BinaryLogonData", binaryLogonDataLength));
    }
    // For an older record the collection stays null and is made on first use. A newer record
    // always gets one, even with no parameters saved, and then the driver is not asked until a
    // resync.
    if (version > 2305) {
        std::vector<CQEParameter*> parameters;
        count = archive.readCollection(kQETagConnectionParameters);
        for (uint32_t i = 0; i < count; ++i) {
            CQEParameter* parameter = nullptr;
            ThrowIfFailed(CQEParameter::CreateFromArchive(&parameter, qeSession, nullptr, nullptr,
                                                          persistState, archive));
            parameters.push_back(parameter);
        }
        archive.endReadCollection();
        ThrowIfFailed(adoptLoadedConnectionParameters(parameters));
    }
    archive.endReadRecord();
}

HRESULT CQEConnection::adoptLoadedConnectionParameters(const std::vector<CQEParameter*>& loaded) {
    // The collection must not exist yet: createConnectionParameters would keep the old one, ignore
    // the loaded list and still report success.
    QE_ASSERT(conParameters == NULL);
    // A vector of class pointers does not convert to one of interface pointers, so the list is
    // rebuilt element by element in the same order.
    const std::vector<IQEParameter*> list(loaded.begin(), loaded.end());
    return createConnectionParameters(&list);
}
