/*
 * Looks up a property of a connection by a name loaded from the message table and gives its value
 * raw, as a boolean or as a number. Both typed readers go through GetConnectionPropertyValue and
 * turn every failure, a failed conversion included, into the caller's default.
 */
#include "connectionproperties.h"

#include "qemessage.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "iqeproperties.h"
#include "win/oleauto.h"

#include <new>

bool GetConnectionPropertyValue(IQEConnection* connection, uint32_t nameId, VARIANT* value) {
    if (!connection || !value)
        return false;
    try {
        const NQLib500::SWCharString name = LoadQEMessage(nameId, nullptr);
        if (name.isEmpty())
            return false;
        CComPtr<IQEProperties> properties;
        if (FAILED(connection->get_Properties(&properties)) || !properties)
            return false;
        CComPtr<IQEProperty> property;
        if (FAILED(properties->get_Item(CComVariant(name.view()), &property)) || !property)
            return false;
        return SUCCEEDED(property->get_Value(value));
    } catch (const std::bad_alloc&) {
        // Running out of memory is reported like a missing property, so the typed readers fall
        // back to their default.
        return false;
    }
}

bool GetConnectionPropertyBool(IQEConnection* connection, uint32_t nameId, bool defaultValue) {
    CComVariant value;
    if (!GetConnectionPropertyValue(connection, nameId, &value) ||
        FAILED(VariantChangeType(&value, &value, 0, VT_BOOL)))
        return defaultValue;
    return value.boolVal != VARIANT_FALSE;
}

uint32_t GetConnectionPropertyUInt(IQEConnection* connection, uint32_t nameId,
                                   uint32_t defaultValue) {
    CComVariant value;
    if (!GetConnectionPropertyValue(connection, nameId, &value))
        return defaultValue;
    // Taken before the conversion, because VariantChangeType refuses to turn a negative VT_I4 into
    // VT_UI4; here -1 comes out as 4294967295.
    if (value.vt == VT_I4)
        return uint32_t(value.lVal);
    if (FAILED(VariantChangeType(&value, &value, 0, VT_UI4)))
        return defaultValue;
    return value.ulVal;
}
