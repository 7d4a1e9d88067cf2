/*
 * Lists a collection's properties through its count and index, and finds a property's children. An
 * engine property is asked only for what it already holds, so looking creates nothing.
 */
#include "qepropertyitems.h"

#include "qeproperties.h"
#include "qeproperty.h"

#include "atl/comvariant.h"

std::vector<CComPtr<IQEProperty>> PropertyItems(IQEProperties* properties) {
    std::vector<CComPtr<IQEProperty>> result;
    LONG count = 0;
    if (!properties || FAILED(properties->get_Count(&count)) || count <= 0)
        return result;
    result.reserve(size_t(count));
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IQEProperty> property;
        // An item that cannot be fetched is left out, so the result may be shorter than count.
        if (SUCCEEDED(properties->get_Item(CComVariant(int32_t(i)), &property)) && property)
            result.push_back(property);
    }
    return result;
}

CComPtr<IQEProperties> ExistingChildProperties(IQEProperty* property) {
    CComPtr<IQEProperties> children;
    if (!property)
        return children;
    if (CQEProperty* own = dynamic_cast<CQEProperty*>(property))
        children = own->peekChildProperties();
    else
        property->get_ChildProperties(&children);
    return children;
}
