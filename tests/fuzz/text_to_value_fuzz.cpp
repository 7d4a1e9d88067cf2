// Text read as values: a text converted by VariantChangeType to every type a text converts to
// (and, when that succeeds, back to text), and given to the parsers of single types. The first
// byte chooses the conversion flags and how the rest is read as text.
#include "fuzzsupport.h"

#include "win/oleauto.h"

namespace {

constexpr VARTYPE kTargets[] = {VT_I1,    VT_UI1,   VT_I2,   VT_UI2,
                                VT_I4,    VT_UI4,   VT_INT,  VT_UINT,
                                VT_I8,    VT_UI8,   VT_R4,   VT_R8,
                                VT_CY,    VT_DATE,  VT_BOOL, VT_DECIMAL,
                                VT_ERROR, VT_EMPTY, VT_NULL, VARTYPE(VT_ARRAY | VT_UI1)};

void convertEverywhere(BSTR text, USHORT flags) {
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_BSTR;
    source.bstrVal = text;
    for (const VARTYPE target : kTargets) {
        VARIANT value;
        VariantInit(&value);
        if (SUCCEEDED(VariantChangeTypeEx(&value, &source, 1033, flags, target))) {
            VARIANT back;
            VariantInit(&back);
            VariantChangeType(&back, &value, flags, VT_BSTR);
            VariantClear(&back);
        }
        VariantClear(&value);
    }
}

void parseSingleTypes(const char16_t* text, ULONG dateFlags) {
    DOUBLE real;
    VarR8FromStr(text, 1033, 0, &real);
    LONG number;
    VarI4FromStr(text, 1033, 0, &number);
    LONGLONG wide;
    VarI8FromStr(text, 1033, 0, &wide);
    VARIANT_BOOL flag;
    VarBoolFromStr(text, 1033, 0, &flag);
    DECIMAL decimal;
    VarDecFromStr(text, 1033, 0, &decimal);
    CY currency;
    VarCyFromStr(text, 1033, 0, &currency);
    DATE date;
    if (SUCCEEDED(VarDateFromStr(text, 1033, dateFlags, &date))) {
        BSTR back = nullptr;
        if (SUCCEEDED(VarBstrFromDate(date, 1033, dateFlags, &back)))
            SysFreeString(back);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zxfuzz::Input input(data, size);
    const uint8_t control = input.byte();
    const USHORT flags =
        USHORT(((control & 2) ? VARIANT_ALPHABOOL : 0) | ((control & 4) ? VARIANT_LOCALBOOL : 0) |
               ((control & 8) ? VARIANT_NOVALUEPROP : 0));
    const ULONG dateFlags =
        ((control & 16) ? VAR_DATEVALUEONLY : 0) | ((control & 32) ? VAR_TIMEVALUEONLY : 0);
    const std::u16string text = input.text((control & 1) != 0);

    BSTR bstr = SysAllocStringLen(text.data(), UINT(text.size()));
    if (!bstr)
        return 0;
    convertEverywhere(bstr, flags);
    SysFreeString(bstr);
    // The single-type parsers read up to the first zero.
    parseSingleTypes(text.c_str(), dateFlags);
    return 0;
}
