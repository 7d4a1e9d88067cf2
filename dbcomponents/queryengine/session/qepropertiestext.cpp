// The text form of a property collection (name=value pairs) and its flattening.
#include "qeproperties.h"

#include "connectstring.h"
#include "qeerrorraise.h"
#include "qeproperty.h"
#include "qepropertyitems.h"
#include "qevaluetext.h"

#include "atl/combstr.h"
#include "atl/comvariant.h"

#include <map>
#include <new>
#include <vector>

using NQLib500::SWCharString;

namespace {

constexpr const char* kSourceFile = "QEProperties.cpp";

// A value holding ";" or "=" is quoted so that it reads back as one value. One holding a quote
// cannot be quoted (the syntax has no escape) and is written as it is.
bool needsQuotes(const SWCharString& value) noexcept {
    return value.findAnyOf(u";=") != SWCharString::npos && value.find(u'"') == SWCharString::npos;
}

// Depth first: the children of each property named `name` (its Name or LocalizedName), whose
// own children are not searched; the children of any other property are searched.
bool collectChildrenOf(IQEProperties* properties, std::u16string_view name,
                       std::vector<CComPtr<IQEProperty>>& found) {
    bool matched = false;
    for (const CComPtr<IQEProperty>& property : PropertyItems(properties)) {
        CComBSTR propertyName, localizedName;
        property->get_Name(&propertyName);
        property->get_LocalizedName(&localizedName);
        CComPtr<IQEProperties> children = ExistingChildProperties(property);
        // Either name is enough for a match, without regard to case.
        if (SWCharString::equalsNoCase(propertyName.view(), name) ||
            SWCharString::equalsNoCase(localizedName.view(), name)) {
            matched = true;
            // The vector holds references, so the children outlive the parent when Flatten later
            // empties the list.
            const std::vector<CComPtr<IQEProperty>> childItems = PropertyItems(children);
            found.insert(found.end(), childItems.begin(), childItems.end());
        } else if (children) {
            // The recursive call stands on the left of the || on purpose: the other way round, an
            // earlier match would skip the search of this branch.
            matched = collectChildrenOf(children, name, found) || matched;
        }
    }
    return matched;
}

} // namespace

// Properties a = 1, b = x;y and c = 2 give a=1;;b="x;y";c=2. The separator is written in front of
// the next pair, so the text has none at its end, and it depends on whether the value before it
// was quoted.
HRESULT CQEProperties::ToString(BSTR* pText) {
    if (!pText)
        return SetQEError(kSourceFile, 0, E_POINTER, 0, qeSession);
    *pText = nullptr;
    try {
        SWCharString text;
        bool afterQuotedValue = false;
        for (IQEProperty* property : items) {
            CComBSTR name;
            // A property without a name could not be read back as a pair and is left out together
            // with its separator.
            if (FAILED(property->get_Name(&name)) || name.Length() == 0)
                continue;
            if (!text.isEmpty())
                text.append(afterQuotedValue ? u";" : u";;");
            // Reset before the early exits below, so that a password or an unreadable value after
            // a quoted one is followed by ";;" again.
            afterQuotedValue = false;
            text.append(name.view());
            text.append(u'=');
            LONG attributes = 0;
            property->get_Attributes(&attributes);
            if ((attributes & QEPropAttribute_Password) != 0)
                continue;
            CComVariant value;
            SWCharString valueText;
            // The name and "=" are already written at this point, so an unreadable value appears
            // as an empty one.
            if (FAILED(property->get_Value(&value)) || FAILED(ValueToString(value, valueText)))
                continue;
            if (needsQuotes(valueText)) {
                text.append(u'"');
                text.append(valueText.view());
                text.append(u'"');
                afterQuotedValue = true;
            } else {
                text.append(valueText.view());
            }
        }
        *pText = SysAllocStringLen(text.data(), UINT(text.length()));
    } catch (const std::bad_alloc&) {
        return SetQEError(kSourceFile, 0, E_OUTOFMEMORY, 0, qeSession);
    }
    // A null result means that the allocation failed, since SysAllocStringLen returns a non-null
    // string even for length 0.
    return *pText ? S_OK : SetQEError(kSourceFile, 0, E_OUTOFMEMORY, 0, qeSession);
}

HRESULT CQEProperties::FromString(BSTR text) {
    if (readOnly)
        return refuseReadOnly(kSourceFile);
    try {
        ConnectionStringList names, values;
        if (!SplitConnectionString(text, names, values))
            return SetQEError(kSourceFile, 0, E_FAIL, 0, qeSession);

        // The new properties are made before anything changes: a name given twice keeps the
        // later value.
        std::vector<CComPtr<IQEProperty>> made;
        // Holds borrowed pointers; the references are in made, which lives as long as this map.
        std::map<SWCharString, CQEProperty*> byName;
        for (size_t i = 0; i < names.size(); ++i) {
            // Names are compared in the normalized form of the collection. For x=1;x=2 the second
            // pair finds the property of the first and overwrites its value, so one x remains, in
            // the first position.
            const SWCharString key = normalize(names[i]);
            CQEProperty* property = nullptr;
            // Pairs whose key is empty are not merged; they get a property apiece.
            if (!key.isEmpty()) {
                const auto known = byName.find(key);
                if (known != byName.end())
                    property = known->second;
            }
            if (!property) {
                const HRESULT hr =
                    CQEProperty::CreateInstance(&property, qeSession, names[i], QEStringValue);
                if (FAILED(hr))
                    return hr;
                made.emplace_back().Attach(static_cast<IQEProperty*>(property));
                if (!key.isEmpty())
                    byName.emplace(key, property);
            }
            CComVariant value;
            // The text is first turned into a variant; a value that cannot be converted or set
            // ends the call before the old properties are cleared.
            HRESULT hr = ValueFromString(values[i], value);
            if (SUCCEEDED(hr))
                hr = property->put_Value(value);
            if (FAILED(hr))
                return hr;
        }

        // Parsing and value conversion are finished here, so the old properties can go.
        clear();
        for (const CComPtr<IQEProperty>& property : made) {
            const HRESULT hr = appendProperty(property, true);
            if (FAILED(hr))
                return hr;
        }
    } catch (const std::bad_alloc&) {
        return SetQEError(kSourceFile, 0, E_OUTOFMEMORY, 0, qeSession);
    }
    return S_OK;
}

// Take a property A with the child P, where P holds x and z, and x holds y. Flatten with "P"
// searches A, matches P and collects x and z; these replace A in the list, and y is dropped by the
// last loop.
HRESULT CQEProperties::Flatten(BSTR parentPropName) {
    if (SysStringLen(parentPropName) == 0)
        return SetQEError(kSourceFile, 0, E_INVALIDARG, 0, qeSession);
    try {
        std::vector<CComPtr<IQEProperty>> children;
        const bool matched = collectChildrenOf(
            this, std::u16string_view(parentPropName, SysStringLen(parentPropName)), children);
        if (matched) {
            // Runs after the search has ended, because the search walks the very items that are
            // released here.
            clear();
            for (const CComPtr<IQEProperty>& child : children) {
                const HRESULT hr = appendProperty(child, true);
                if (FAILED(hr))
                    return hr;
            }
        }
        // After a match the items are the collected children, so this empties what lies below
        // them; without a match it empties the original properties.
        for (IQEProperty* property : items) {
            // The project's own class offers a direct call; another implementation of the
            // interface is emptied through its child collection, if it has one.
            if (CQEProperty* own = dynamic_cast<CQEProperty*>(property)) {
                own->clearChildProperties();
            } else if (CComPtr<IQEProperties> foreign = ExistingChildProperties(property)) {
                foreign->RemoveAll();
            }
        }
        return matched ? S_OK : S_FALSE;
    } catch (const std::bad_alloc&) {
        return SetQEError(kSourceFile, 0, E_OUTOFMEMORY, 0, qeSession);
    }
}
