// Values converted between types: a value buffer of the driver layer into every value type
// (DbConvertValue into a heap destination of exactly the given size, sizing, allocation), the
// same buffer as a VARIANT and back into a buffer, and a VARIANT of every scalar type, made
// from the input's bits, to every other type. Sources hold data only: blob, pointer and
// interface buffers hold addresses, which no input can give.
#include "fuzzsupport.h"

#include "vtconvert.h"

#include "win/oleauto.h"
#include "zxdb_shared/zxdb_support.h"

#include <cstdlib>
#include <vector>

namespace {

constexpr uint32_t kSourceTypes[] = {
    QEInt8sValue,  QEInt8uValue,    QEInt16sValue,  QEInt16uValue, QEInt32sValue, QEInt32uValue,
    QENumberValue, QECurrencyValue, QEBooleanValue, QEDateValue,   QETimeValue,   QEStringValue,
    QEMemoValue,   QEDatetimeValue, QEDecimalValue, QEInt64sValue, QEInt64uValue};
constexpr uint32_t kDestinationTypes[] = {
    QEInt8sValue,   QEInt8uValue,  QEInt16sValue,   QEInt16uValue,  QEInt32sValue,
    QEInt32uValue,  QENumberValue, QECurrencyValue, QEBooleanValue, QEDateValue,
    QETimeValue,    QEStringValue, QEMemoValue,     QEBlobValue,    QEDatetimeValue,
    QEDecimalValue, QEInt64sValue, QEInt64uValue,   QEUnknownValue};
constexpr VARTYPE kScalarTypes[] = {VT_EMPTY, VT_NULL, VT_I1,   VT_UI1,   VT_I2,      VT_UI2, VT_I4,
                                    VT_UI4,   VT_INT,  VT_UINT, VT_I8,    VT_UI8,     VT_R4,  VT_R8,
                                    VT_CY,    VT_DATE, VT_BOOL, VT_ERROR, VT_DECIMAL, VT_BSTR};

void releaseConverted(void* buffer, uint32_t valueType) {
    if (valueType == QEStringValue || valueType == QEMemoValue)
        FreeConvertedValue(buffer);
    else
        FreeDbValueBuffer(buffer, valueType);
}

void convertBuffer(const std::vector<char>& source, uint32_t sourceType, uint32_t flags,
                   uint32_t destinationType, uint32_t destinationSize) {
    void* destination = std::malloc(destinationSize ? destinationSize : 1);
    if (DbConvertValue(source.data(), sourceType, flags, destination, destinationType,
                       destinationSize) == DbErr_NoError &&
        destinationType == QEStringValue && destinationSize >= 2) {
        // The text is terminated within the destination.
        const auto* units = static_cast<const DbChar*>(destination);
        size_t i = 0;
        while (i < destinationSize / 2 && units[i] != 0)
            ++i;
        if (i == destinationSize / 2)
            std::abort();
    }
    std::free(destination);
    uint32_t size = 0;
    DbConvertValueSize(source.data(), sourceType, flags, destinationType, &size, true);
    void* allocated = nullptr;
    if (DbConvertValueAlloc(source.data(), sourceType, flags, &allocated, destinationType) ==
        DbErr_NoError)
        releaseConverted(allocated, destinationType);
}

void throughVariant(const std::vector<char>& source, uint32_t sourceType) {
    VARIANT value;
    VariantInit(&value);
    try {
        if (ConvertValueToVariant(source.data(), sourceType, value) == DbErr_NoError) {
            void* buffer = nullptr;
            uint32_t type = QEUnknownValue;
            if (ConvertVariantToValue(value, buffer, type) == DbErr_NoError && buffer)
                FreeDbValueBuffer(buffer, type);
        }
    } catch (...) {
    }
    VariantClear(&value);
}

void variantToEveryType(VARTYPE type, std::string_view bits, USHORT flags) {
    VARIANT source;
    VariantInit(&source);
    std::memcpy(&source, bits.data(), std::min(bits.size(), sizeof source));
    source.vt = type;
    if (type == VT_DECIMAL)
        source.decVal.wReserved = VT_DECIMAL;
    if (type == VT_BSTR) {
        std::u16string text(bits.size() / 2, u'\0');
        if (!text.empty())
            std::memcpy(text.data(), bits.data(), text.size() * 2);
        source.bstrVal = SysAllocStringLen(text.data(), UINT(text.size()));
    }
    for (const VARTYPE target : kScalarTypes) {
        VARIANT out;
        VariantInit(&out);
        VariantChangeTypeEx(&out, &source, 1033, flags, target);
        VariantClear(&out);
    }
    VariantClear(&source);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The year shift of dates is read from the registry: an empty one of this process.
    zxfuzz::useOwnRegistry();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zxfuzz::Input input(data, size);
    const uint8_t control = input.byte();
    const uint32_t sourceType = kSourceTypes[input.byte() % std::size(kSourceTypes)];
    const uint32_t destinationSize = input.byte();
    const uint32_t flags = (control & 1) ? uint32_t(DbConvert_MultiByteSource) : 0;
    const std::string_view bits = input.rest();

    // The source: the bytes, terminated for text (a whole zero unit, or a zero byte for
    // multibyte text), and long enough for any fixed type.
    std::vector<char> source(bits.begin(), bits.end());
    source.resize(std::max<size_t>((source.size() + 3) & ~size_t(1), 32), '\0');
    for (const uint32_t destinationType : kDestinationTypes)
        convertBuffer(source, sourceType, flags, destinationType, destinationSize);
    throughVariant(source, sourceType);

    const VARTYPE variantType = kScalarTypes[(control >> 1) % std::size(kScalarTypes)];
    const USHORT changeFlags = (control & 0x80) ? USHORT(VARIANT_ALPHABOOL) : USHORT(0);
    variantToEveryType(variantType, bits, changeFlags);
    return 0;
}
