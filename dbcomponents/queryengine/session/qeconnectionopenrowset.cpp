// Rowsets opened directly on a connection, without a query built by the client: a table of the
// connection, command text for the driver, a "#QE:" metadata command, or a driver rowset the
// caller already holds. Command text may hold "{?name}" placeholders: a driver that binds
// parameters itself gets the values as query parameters, any other gets the text with the
// values written in.
//
// Every method clears its out pointer first and writes it once, at the end, with a rowset that
// is wholly made: a caller's out pointer is never released or handed on.
#include "qeconnection.h"

#include "iqeparameter.h"
#include "iqeparametervalue.h"
#include "iqeparametervalues.h"
#include "iqequeryinfo.h"
#include "iqetable.h"
#include "qeassert.h"
#include "qecompositerowset.h"
#include "qeconnectionerrors.h"
#include "qefields.h"
#include "qequeryinfo.h"
#include "qerowset.h"
#include "qetable.h"
#include "rowsetopening.h"
#include "safearrayiter.h"
#include "variantaccessors.h"

#include "atl/combstr.h"
#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "collectioniter.h"
#include "iqefields.h"

#include <new>

using NQLib500::SWCharString;

namespace {

// The bits of the open options read here.
enum : uint32_t {
    kCreateComposite = QEOpenRowset_CreateComposite,
    kQueryInfoType = QEOpenRowset_QueryInfoType,
    kCommandTextType = QEOpenRowset_CommandTextType,
    kAttachType = QEOpenRowset_AttachToRowsetType,
    kScrollable = QEOpenRowset_ScrollableCursorRequired,
    kBookmarks = QEOpenRowset_BookmarksRequired,
    kCaseSensitive = QEOpenRowset_CaseSensitiveStringData,
    kForSchemaOnly = QEOpenRowset_ForSchemaOnly,
};

constexpr std::u16string_view kMetadataPrefix = u"#QE:";

bool has(QEOpenRowsetOptionEnum options, uint32_t bit) noexcept {
    return (uint32_t(options) & bit) != 0;
}

enum class Kind { Table, CommandText, QueryInfo, Attach };

// A new query info of the session, held by the reference.
HRESULT newQueryInfo(CQESession* session, CComPtr<IQEQueryInfo>& query, CQEQueryInfo*& object) {
    object = nullptr;
    HRESULT hr = CQEQueryInfo::CreateInstance(&object, session);
    if (FAILED(hr))
        return hr;
    query.Attach(object);
    return object ? S_OK : E_FAIL;
}

// Every field of the table becomes a required field of the query, in order; a field that
// cannot be added is passed over.
void requireFieldsOf(IQETable* table, IQEQueryInfo* query) {
    CComPtr<IQEFields> fields;
    CComPtr<IQEFields> required;
    if (FAILED(table->get_Fields(&fields)) || !fields ||
        FAILED(query->get_RequiredFields(&required)) || !required) {
        QE_ASSERT(false);
        return;
    }
    for (CollectionIter<IQEField> field(fields.p); field.current(); field.next()) {
        const HRESULT hr = required->Add(field.current());
        QE_ASSERT(SUCCEEDED(hr));
        (void)hr;
    }
}

// One named value added to the query's input values, for the driver to bind.
HRESULT addInputValue(IQEParameterValues* values, IQEParameterValue* value) {
    CComPtr<IQEParameter> parameter;
    HRESULT hr = value->get_Parameter(&parameter);
    if (FAILED(hr))
        return hr;
    CComVariant current;
    hr = value->get_Value(&current);
    if (FAILED(hr))
        return hr;
    return values->Add(parameter, current);
}

// The named values of parameterValueInfo (one object, or the objects of an array; other
// elements are passed over) added to the query's input values.
HRESULT addInputValues(IQEQueryInfo* query, const VARIANT& parameterValueInfo) {
    CComPtr<IQEParameterValues> values;
    HRESULT hr = query->get_ParameterInputValues(&values);
    if (FAILED(hr))
        return hr;
    if (!values)
        return E_FAIL;
    const auto named = [](const VARIANT& element) {
        return CComQIPtr<IQEParameterValue>(VariantIsObject(element) ? VariantGetInterface(element)
                                                                     : nullptr);
    };
    const VARIANT info = VariantViewValue(parameterValueInfo);
    if (!VariantIsArray(info) || VariantIsByteArray(info)) {
        CComQIPtr<IQEParameterValue> value = named(info);
        return value ? addInputValue(values, value) : S_OK;
    }
    for (SafeArrayIter it(VariantGetArray(info), VariantGetArrayType(info)); !it.isAtEnd();
         it.next()) {
        hr = it.load();
        if (FAILED(hr))
            return hr;
        if (CComQIPtr<IQEParameterValue> value = named(*it.current())) {
            hr = addInputValue(values, value);
            if (FAILED(hr))
                return hr;
        }
    }
    return S_OK;
}

} // namespace

// ---- IQEConnection ----------------------------------------------------------------------------

HRESULT CQEConnection::OpenRowset(VARIANT rowsetInfo, QEOpenRowsetOptionEnum openRowsetOptions,
                                  VARIANT parameterValueInfo, IQERowset** ppRowset) {
    if (!ppRowset)
        return raise(E_POINTER);
    *ppRowset = nullptr;
    CComPtr<IQERowset> rowset;
    const CComVariant noBindings;
    HRESULT hr =
        openRowsetCore(noBindings, rowsetInfo, openRowsetOptions, parameterValueInfo, &rowset);
    if (FAILED(hr))
        return hr;
    if (!rowset)
        return raise(E_FAIL);
    hr = MoveFirstAfterOpen(rowset);
    if (FAILED(hr))
        return hr;
    *ppRowset = rowset.Detach();
    return S_OK;
}

HRESULT CQEConnection::OpenRowsetWithBindingInfo(VARIANT clientBindingInfoArray, BSTR rowsetName,
                                                 VARIANT rowsetInfo,
                                                 QEOpenRowsetOptionEnum openRowsetOptions,
                                                 VARIANT parameterValueInfo, IQERowset** ppRowset) {
    return OpenRowsetWithBindingInfoEx(clientBindingInfoArray, rowsetName, rowsetInfo,
                                       openRowsetOptions, parameterValueInfo, VARIANT_FALSE,
                                       ppRowset);
}

HRESULT CQEConnection::OpenRowsetWithBindingInfoEx(VARIANT clientBindingInfoArray, BSTR rowsetName,
                                                   VARIANT rowsetInfo,
                                                   QEOpenRowsetOptionEnum openRowsetOptions,
                                                   VARIANT parameterValueInfo,
                                                   VARIANT_BOOL isFromQueryOrZolvane,
                                                   IQERowset** ppRowset) {
    if (!ppRowset)
        return raise(E_POINTER);
    *ppRowset = nullptr;
    CComPtr<IQERowset> rowset;
    HRESULT hr = openRowsetCore(clientBindingInfoArray, rowsetInfo, openRowsetOptions,
                                parameterValueInfo, &rowset);
    if (FAILED(hr))
        return hr;
    if (!rowset)
        return raise(E_FAIL);
    hr = rowset->put_Name(rowsetName);
    if (FAILED(hr))
        return hr;
    hr = rowset->SetupClientBindingInfo(clientBindingInfoArray);
    if (FAILED(hr))
        return hr;
    // A schema asked for alone, and every open for a query, reads the first row at once.
    if (uint32_t(openRowsetOptions) == kForSchemaOnly || isFromQueryOrZolvane != VARIANT_FALSE) {
        hr = MoveFirstAfterOpen(rowset);
        if (FAILED(hr))
            return hr;
    }
    *ppRowset = rowset.Detach();
    return S_OK;
}

// ---- The core ---------------------------------------------------------------------------------

HRESULT CQEConnection::openRowsetCore(const VARIANT& clientBindingInfo, const VARIANT& rowsetInfo,
                                      QEOpenRowsetOptionEnum options,
                                      const VARIANT& parameterValueInfo, IQERowset** ppRowset) {
    if (!ppRowset)
        return raise(E_POINTER);
    Kind kind = Kind::QueryInfo;
    if (!has(options, kQueryInfoType | kCommandTextType | kAttachType)) {
        if (VariantIsString(rowsetInfo)) {
            // Without bit 16 command text runs only where the driver says it can.
            if (!canExecuteCommand())
                return raise(E_NOTIMPL, kQENotThisConnectionMessage);
            kind = Kind::CommandText;
        } else if (VariantSupportsInterface(rowsetInfo, IID_IQETable)) {
            kind = Kind::Table;
        } else if (VariantSupportsInterface(rowsetInfo, IID_IQEQueryInfo)) {
            kind = Kind::QueryInfo;
        } else {
            kind = Kind::Attach;
        }
    } else if (has(options, kCommandTextType)) {
        kind = Kind::CommandText;
    } else if (has(options, kAttachType)) {
        kind = Kind::Attach;
    }

    CComPtr<IQERowset> rowset;
    HRESULT hr = S_OK;
    try {
        switch (kind) {
        case Kind::Table: {
            bool handedOn = false;
            hr = openTableRowset(clientBindingInfo, rowsetInfo, options, parameterValueInfo, rowset,
                                 handedOn);
            if (handedOn) {
                // The query info's answer stands as it is.
                if (SUCCEEDED(hr))
                    *ppRowset = rowset.Detach();
                return hr;
            }
            break;
        }
        case Kind::CommandText:
            hr = openCommandRowset(rowsetInfo, options, parameterValueInfo, rowset);
            break;
        case Kind::Attach:
            hr = attachRowset(rowsetInfo, options, rowset);
            break;
        case Kind::QueryInfo:
            // A query info opens its own rowsets.
            QE_ASSERT(kind != Kind::QueryInfo);
            return raise(E_INVALIDARG);
        }
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }
    if (FAILED(hr))
        return hr;
    if (!rowset)
        return raise(E_FAIL);
    if (has(options, kCreateComposite) && GetChildRowsetCount(rowset) > 0) {
        CQECompositeRowset* composite = nullptr;
        hr = CQECompositeRowset::CreateInstance(&composite, getQESession(), rowset,
                                                has(options, kCaseSensitive));
        if (FAILED(hr))
            return hr;
        if (!composite)
            return raise(E_FAIL);
        rowset.Attach(composite->rowsetFace());
    }
    *ppRowset = rowset.Detach();
    return hr;
}

HRESULT CQEConnection::openTableRowset(const VARIANT& clientBindingInfo, const VARIANT& rowsetInfo,
                                       QEOpenRowsetOptionEnum options,
                                       const VARIANT& parameterValueInfo,
                                       CComPtr<IQERowset>& rowset, bool& handedOn) {
    handedOn = false;
    CComQIPtr<IQETable> table(VariantIsObject(rowsetInfo) ? VariantGetInterface(rowsetInfo)
                                                          : nullptr);
    if (!table)
        return raise(E_INVALIDARG);
    CComPtr<IQEQueryInfo> query;
    CQEQueryInfo* queryObject = nullptr;
    HRESULT hr = newQueryInfo(getQESession(), query, queryObject);
    if (FAILED(hr))
        return hr;
    requireFieldsOf(table, query);

    QETableTypeEnum type = QETableTypeEnum(0);
    CComBSTR command;
    if (FAILED(table->get_Type(&type)))
        type = QETableTypeEnum(0);
    if (type != QETableType_RowsetTable || FAILED(table->get_RowsetCommandText(&command)))
        command.Empty();
    SWCharString text(std::u16string_view(command ? command.m_str : u"", command.Length()));
    text.trim();
    if (text.isEmpty()) {
        // Any other table is a query of its fields.
        handedOn = true;
        return query->OpenRowsetWithBindingInfo(clientBindingInfo, options, &rowset);
    }

    if (canHandleParameterizedCommand()) {
        // The driver binds the values; the text keeps its placeholders.
        if (!VariantIsMissing(parameterValueInfo)) {
            hr = addInputValues(query, parameterValueInfo);
            if (FAILED(hr))
                return hr;
        }
    } else {
        // The values given first, then the defaults of the table's parameters for the
        // placeholders left.
        hr = substituteParameters(text, parameterValueInfo);
        if (FAILED(hr))
            return hr;
        CComVariant defaults;
        hr = MakeDefaultParameterValues(table, &defaults, getQESession());
        if (FAILED(hr))
            return hr;
        hr = substituteParameters(text, defaults);
        if (FAILED(hr))
            return hr;
    }
    hr = openCommandText(text, queryObject, options, false, rowset);
    if (FAILED(hr))
        return hr;
    if (!rowset)
        return S_OK;
    CComBSTR name;
    hr = table->get_Name(&name);
    if (SUCCEEDED(hr))
        hr = rowset->put_Name(name);
    return hr;
}

HRESULT CQEConnection::openCommandRowset(const VARIANT& rowsetInfo, QEOpenRowsetOptionEnum options,
                                         const VARIANT& parameterValueInfo,
                                         CComPtr<IQERowset>& rowset) {
    if (!VariantIsString(rowsetInfo))
        return raise(E_INVALIDARG);
    SWCharString text = VariantGetString(rowsetInfo);
    text.trim();
    if (text.isEmpty())
        return raise(E_INVALIDARG);
    HRESULT hr = substituteParameters(text, parameterValueInfo);
    if (FAILED(hr))
        return hr;
    CComPtr<IQEQueryInfo> query;
    CQEQueryInfo* queryObject = nullptr;
    if (!text.startsWith(kMetadataPrefix)) {
        hr = newQueryInfo(getQESession(), query, queryObject);
        if (FAILED(hr))
            return hr;
    }
    return openCommandText(text, queryObject, options, true, rowset);
}

HRESULT CQEConnection::openCommandText(const SWCharString& commandText, CQEQueryInfo* queryInfo,
                                       QEOpenRowsetOptionEnum options, bool markSchemaOnly,
                                       CComPtr<IQERowset>& rowset) {
    // The prefix is matched exactly: "#qe:" is command text for the driver.
    if (commandText.startsWith(kMetadataPrefix))
        return runMetadataCommand(commandText.substring(kMetadataPrefix.size()), &rowset);
    if (!queryInfo)
        return raise(E_UNEXPECTED);
    queryInfo->setQueryType(QueryType_CommandText);
    queryInfo->setCommandText(commandText);
    queryInfo->setScrollable(has(options, kScrollable));
    queryInfo->setUseBookmarks(has(options, kBookmarks));
    queryInfo->setCaseSensitive(has(options, kCaseSensitive));
    // The new rowset is a child of the query info, which it keeps alive.
    CQERowset* made = nullptr;
    const HRESULT hr = CQERowset::CreateInstance(&made, getQESession(), this, queryInfo);
    if (FAILED(hr))
        return hr;
    if (!made)
        return raise(E_FAIL);
    if (markSchemaOnly && has(options, kForSchemaOnly))
        made->setForSchemaOnly(true);
    rowset.Attach(made->rowsetFace());
    return S_OK;
}

HRESULT CQEConnection::attachRowset(const VARIANT& rowsetInfo, QEOpenRowsetOptionEnum options,
                                    CComPtr<IQERowset>& rowset) {
    if (!dbDll) {
        const HRESULT hr = findDriverForRowset(rowsetInfo);
        if (FAILED(hr))
            return hr;
    }
    if (!dbDll)
        return raise(kQEConnectionNoDriver, kQENoDriverMessage);
    CQERowset* made = nullptr;
    const HRESULT hr = CQERowset::CreateAttached(&made, getQESession(), this,
                                                 has(options, kCaseSensitive), rowsetInfo);
    if (FAILED(hr))
        return hr;
    if (!made)
        return raise(E_FAIL);
    rowset.Attach(made->rowsetFace());
    return S_OK;
}
