// The platform's value conversions beside the standard library's on the same values: text to a
// double (std::from_chars on the same text), an integer and a double to text (std::to_chars and
// the string's allocation), and text to a date (reported alone, as is the engine's fixed
// date-time form). The ratios follow the table.
#include "benchratios.h"
#include "qedatetimetext.h"

#include "win/oleauto.h"
#include "win/variant.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Texts of numbers as a report's rows hold them.
struct NumberText {
    // Both spellings hold the same characters. The wide one goes to VariantChangeType and the
    // narrow one to std::from_chars, so the two benchmarks with the same index parse the same
    // number.
    const char16_t* wide;
    const char* narrow;
};
constexpr NumberText kNumberTexts[] = {
    {u"12345.6789", "12345.6789"},
    {u"-0.000123456789012345", "-0.000123456789012345"},
    {u"42", "42"},
    {u"6.02214076E+23", "6.02214076E+23"},
};
// The index of a text is also the benchmark's argument: "42" is index 2 and runs as
// TextToDouble_FromChars/2. ratios() and countAll() build their names from the same indexes.
constexpr int kNumberTextCount = int(sizeof kNumberTexts / sizeof kNumberTexts[0]);

constexpr int32_t kInteger = -1234567;
constexpr double kDouble = 12345.6789;
constexpr char16_t kDateText[] = u"1/2/2000 10:00:00 AM";
constexpr char16_t kFixedDateText[] = u"2024/02/29 13:05:09.25";

// A VARIANT holding a new BSTR of the text, cleared at the end.
class TextVariant {
public:
    // The variant owns the BSTR from here on, and the destructor's VariantClear frees it.
    explicit TextVariant(const char16_t* text) {
        VariantInit(&value);
        value.vt = VT_BSTR;
        value.bstrVal = SysAllocString(text);
    }
    ~TextVariant() { VariantClear(&value); }
    // A copy would hold the same BSTR pointer and free it a second time.
    TextVariant(const TextVariant&) = delete;
    TextVariant& operator=(const TextVariant&) = delete;

    VARIANT value;
};

// SkipWithError only marks the run as failed and does not leave the function, so the callers
// return at once with this call.
void failed(benchmark::State& state, const char* what) {
    state.SkipWithError(what);
}

void TextToDouble_VariantChangeType(benchmark::State& state) {
    TextVariant text(kNumberTexts[state.range(0)].wide);
    // One result variant serves all iterations. A VT_R8 owns no memory, so it needs no
    // VariantClear between conversions.
    VARIANT number;
    VariantInit(&number);
    for (auto _ : state) {
        if (FAILED(VariantChangeType(&number, &text.value, 0, VT_R8)))
            return failed(state, "the text does not read");
        benchmark::DoNotOptimize(number.dblVal);
    }
}
BENCHMARK(TextToDouble_VariantChangeType)->DenseRange(0, kNumberTextCount - 1);

void TextToDouble_FromChars(benchmark::State& state) {
    const std::string text = kNumberTexts[state.range(0)].narrow;
    for (auto _ : state) {
        double number = 0;
        const char* begin = text.data();
        // Hides the pointer from the optimiser, which could otherwise use what it knows of the
        // text to do part of the parsing outside the loop.
        benchmark::DoNotOptimize(begin);
        if (std::from_chars(begin, begin + text.size(), number).ec != std::errc())
            return failed(state, "the text does not read");
        benchmark::DoNotOptimize(number);
    }
}
// DenseRange includes both bounds, hence the - 1: four texts give the arguments 0 to 3.
BENCHMARK(TextToDouble_FromChars)->DenseRange(0, kNumberTextCount - 1);

// A VARIANT holding the value as the type.
template <class T>
VARIANT scalar(VARTYPE vt, T value) {
    // T must be the C++ type that belongs to vt and at most eight bytes long, since the value is
    // copied bytewise into the union. It must own no memory, because the callers never clear the
    // result.
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    // Zeroes the eight bytes first, so that a shorter value such as the four-byte int32_t leaves
    // no undefined bytes behind it.
    v.llVal = 0;
    std::memcpy(&v.llVal, &value, sizeof value);
    return v;
}

// The value written as a BSTR by VariantChangeType, which is freed again.
void changeToText(const VARIANT& value) {
    VARIANT text;
    VariantInit(&text);
    VariantChangeType(&text, &value, 0, VT_BSTR);
    benchmark::DoNotOptimize(text.bstrVal);
    // Freeing the string is part of the measured work, as SysFreeString is in writeAndAllocate, so
    // the two sides of the ratio both pay for an allocation and its release.
    VariantClear(&text);
}

// The plain form of the same: the standard library's digits (write(first, last, number)),
// widened into a new string, which is freed again.
template <class T, class Write>
void writeAndAllocate(T number, Write&& write) {
    // The callers pass constants. Without this the compiler could work out the digits in advance
    // and leave little to measure.
    benchmark::DoNotOptimize(number);
    char digits[64];
    // write returns the end of what it wrote, so the difference is the length: -1234567 gives 8
    // characters. The digits are not null-terminated.
    const size_t length = size_t(write(digits, digits + sizeof digits, number) - digits);
    // With a null source the string is allocated with room for length characters and a terminator,
    // but its characters are not set until the loop below fills them.
    BSTR text = SysAllocStringLen(nullptr, UINT(length));
    // Widening one char at a time is correct because signs, digits, points and exponents are plain
    // ASCII.
    for (size_t i = 0; i < length; ++i)
        text[i] = char16_t(digits[i]);
    benchmark::DoNotOptimize(text);
    SysFreeString(text);
}

constexpr auto kIntegerDigits = [](char* first, char* last, int32_t number) {
    return std::to_chars(first, last, number).ptr;
};
constexpr auto kDoubleDigits = [](char* first, char* last, double number) {
    // At most 15 significant digits in the general form, which drops trailing zeros: 12345.6789 is
    // written with 10 characters, not padded to 15 digits.
    return std::to_chars(first, last, number, std::chars_format::general, 15).ptr;
};

// The source variant is built once by the caller, so the loop times only the conversion and the
// release of its string.
void changeToTextLoop(benchmark::State& state, const VARIANT& number) {
    for (auto _ : state)
        changeToText(number);
}

template <class T, class Write>
void writeAndAllocateLoop(benchmark::State& state, T number, Write write) {
    for (auto _ : state)
        writeAndAllocate(number, write);
}

void IntegerToText_VariantChangeType(benchmark::State& state) {
    changeToTextLoop(state, scalar(VT_I4, kInteger));
}
BENCHMARK(IntegerToText_VariantChangeType);

void IntegerToText_ToChars(benchmark::State& state) {
    writeAndAllocateLoop(state, kInteger, kIntegerDigits);
}
BENCHMARK(IntegerToText_ToChars);

void DoubleToText_VariantChangeType(benchmark::State& state) {
    changeToTextLoop(state, scalar(VT_R8, kDouble));
}
BENCHMARK(DoubleToText_VariantChangeType);

void DoubleToText_ToChars(benchmark::State& state) {
    writeAndAllocateLoop(state, kDouble, kDoubleDigits);
}
BENCHMARK(DoubleToText_ToChars);

void TextToDate_VariantChangeType(benchmark::State& state) {
    TextVariant text(kDateText);
    // A DATE is a double inside the variant, so this result too can be overwritten by each
    // iteration without clearing.
    VARIANT date;
    VariantInit(&date);
    for (auto _ : state) {
        if (FAILED(VariantChangeType(&date, &text.value, 0, VT_DATE)))
            return failed(state, "the text does not read");
        benchmark::DoNotOptimize(date.date);
    }
}
BENCHMARK(TextToDate_VariantChangeType);

// The engine's own fixed form, read before the platform's conversion is asked.
void TextToDate_FixedForm(benchmark::State& state) {
    // The view is made outside the loop, so finding the length of the text is not timed.
    const std::u16string_view text(kFixedDateText);
    for (auto _ : state) {
        DATE date = 0;
        if (!ParseQEDateTimeString(text, date))
            return failed(state, "the text does not read");
        benchmark::DoNotOptimize(date);
    }
}
BENCHMARK(TextToDate_FixedForm);

// The fixed-count mode (benchratios.h).
void countAll(int64_t n) {
    // The dumps come in pairs, platform first: text i gives dumps 2i + 1 and 2i + 2, so "42" at
    // index 2 is dumps 5 and 6. After the eight dumps of the four texts come the integer (9, 10),
    // the double (11, 12) and the two date forms (13, 14). Reordering these calls renumbers the
    // dumps.
    for (int i = 0; i < kNumberTextCount; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "TextToDouble_VariantChangeType/%d", i);
        // Made before countCalls, so that allocating the source string stays out of the dump.
        TextVariant text(kNumberTexts[i].wide);
        VARIANT number;
        VariantInit(&number);
        zxbench::countCalls(name, n, [&] { VariantChangeType(&number, &text.value, 0, VT_R8); });
        std::snprintf(name, sizeof name, "TextToDouble_FromChars/%d", i);
        const std::string narrow = kNumberTexts[i].narrow;
        zxbench::countCalls(name, n, [&] {
            double value = 0;
            const char* begin = narrow.data();
            benchmark::DoNotOptimize(begin);
            std::from_chars(begin, begin + narrow.size(), value);
            benchmark::DoNotOptimize(value);
        });
    }
    // Built once outside the counted calls, like the source of the timed loop.
    const VARIANT integer = scalar(VT_I4, kInteger);
    zxbench::countCalls("IntegerToText_VariantChangeType", n, [&] { changeToText(integer); });
    zxbench::countCalls("IntegerToText_ToChars", n,
                        [&] { writeAndAllocate(kInteger, kIntegerDigits); });
    const VARIANT real = scalar(VT_R8, kDouble);
    zxbench::countCalls("DoubleToText_VariantChangeType", n, [&] { changeToText(real); });
    zxbench::countCalls("DoubleToText_ToChars", n,
                        [&] { writeAndAllocate(kDouble, kDoubleDigits); });
    TextVariant dateText(kDateText);
    VARIANT date;
    VariantInit(&date);
    zxbench::countCalls("TextToDate_VariantChangeType", n,
                        [&] { VariantChangeType(&date, &dateText.value, 0, VT_DATE); });
    zxbench::countCalls("TextToDate_FixedForm", n, [&] {
        DATE fixed = 0;
        ParseQEDateTimeString(kFixedDateText, fixed);
        benchmark::DoNotOptimize(fixed);
    });
}

// Each name must match the reporter's key exactly, function name and "/" with the argument. A name
// that matches no finished run is passed over without a message.
std::vector<zxbench::Ratio> ratios() {
    std::vector<zxbench::Ratio> all;
    for (int i = 0; i < kNumberTextCount; ++i) {
        char numerator[64];
        char denominator[64];
        std::snprintf(numerator, sizeof numerator, "TextToDouble_VariantChangeType/%d", i);
        std::snprintf(denominator, sizeof denominator, "TextToDouble_FromChars/%d", i);
        // The buffers are copied into the Ratio's strings, so the next round may reuse them.
        all.push_back({numerator, denominator});
    }
    all.push_back({"IntegerToText_VariantChangeType", "IntegerToText_ToChars"});
    all.push_back({"DoubleToText_VariantChangeType", "DoubleToText_ToChars"});
    return all;
}

} // namespace

int main(int argc, char** argv) {
    return zxbench::runBenchmarks(argc, argv, ratios(), countAll);
}
