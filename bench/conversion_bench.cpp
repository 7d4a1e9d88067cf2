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
#include <string>

namespace {

// Texts of numbers as a report's rows hold them.
struct NumberText {
    const char16_t* wide;
    const char* narrow;
};
constexpr NumberText kNumberTexts[] = {
    {u"12345.6789", "12345.6789"},
    {u"-0.000123456789012345", "-0.000123456789012345"},
    {u"42", "42"},
    {u"6.02214076E+23", "6.02214076E+23"},
};
constexpr int kNumberTextCount = int(sizeof kNumberTexts / sizeof kNumberTexts[0]);

constexpr int32_t kInteger = -1234567;
constexpr double kDouble = 12345.6789;
constexpr char16_t kDateText[] = u"1/2/2000 10:00:00 AM";
constexpr char16_t kFixedDateText[] = u"2024/02/29 13:05:09.25";

// A VARIANT holding a new BSTR of the text, cleared at the end.
class TextVariant {
public:
    explicit TextVariant(const char16_t* text) {
        VariantInit(&value);
        value.vt = VT_BSTR;
        value.bstrVal = SysAllocString(text);
    }
    ~TextVariant() { VariantClear(&value); }
    TextVariant(const TextVariant&) = delete;
    TextVariant& operator=(const TextVariant&) = delete;

    VARIANT value;
};

void failed(benchmark::State& state, const char* what) {
    state.SkipWithError(what);
}

void TextToDouble_VariantChangeType(benchmark::State& state) {
    TextVariant text(kNumberTexts[state.range(0)].wide);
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
        benchmark::DoNotOptimize(begin);
        if (std::from_chars(begin, begin + text.size(), number).ec != std::errc())
            return failed(state, "the text does not read");
        benchmark::DoNotOptimize(number);
    }
}
BENCHMARK(TextToDouble_FromChars)->DenseRange(0, kNumberTextCount - 1);

// The plain form of a number written as a BSTR: the standard library's digits, widened into a
// new string, which is freed again.
template <class Write>
void writeAndAllocate(Write&& write) {
    char digits[64];
    const size_t length = size_t(write(digits, digits + sizeof digits) - digits);
    BSTR text = SysAllocStringLen(nullptr, UINT(length));
    for (size_t i = 0; i < length; ++i)
        text[i] = char16_t(digits[i]);
    benchmark::DoNotOptimize(text);
    SysFreeString(text);
}

// A value written as a BSTR by VariantChangeType, which is freed again.
void changeToText(benchmark::State& state, const VARIANT& value) {
    VARIANT text;
    VariantInit(&text);
    for (auto _ : state) {
        if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR)))
            return failed(state, "the value does not write");
        benchmark::DoNotOptimize(text.bstrVal);
        VariantClear(&text);
    }
}

void IntegerToText_VariantChangeType(benchmark::State& state) {
    VARIANT number;
    VariantInit(&number);
    number.vt = VT_I4;
    number.lVal = kInteger;
    changeToText(state, number);
}
BENCHMARK(IntegerToText_VariantChangeType);

void IntegerToText_ToChars(benchmark::State& state) {
    int32_t number = kInteger;
    for (auto _ : state) {
        benchmark::DoNotOptimize(number);
        writeAndAllocate(
            [&](char* first, char* last) { return std::to_chars(first, last, number).ptr; });
    }
}
BENCHMARK(IntegerToText_ToChars);

void DoubleToText_VariantChangeType(benchmark::State& state) {
    VARIANT number;
    VariantInit(&number);
    number.vt = VT_R8;
    number.dblVal = kDouble;
    changeToText(state, number);
}
BENCHMARK(DoubleToText_VariantChangeType);

void DoubleToText_ToChars(benchmark::State& state) {
    double number = kDouble;
    for (auto _ : state) {
        benchmark::DoNotOptimize(number);
        writeAndAllocate([&](char* first, char* last) {
            return std::to_chars(first, last, number, std::chars_format::general, 15).ptr;
        });
    }
}
BENCHMARK(DoubleToText_ToChars);

void TextToDate_VariantChangeType(benchmark::State& state) {
    TextVariant text(kDateText);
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
    for (int i = 0; i < kNumberTextCount; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "TextToDouble_VariantChangeType/%d", i);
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
    VARIANT integer;
    VariantInit(&integer);
    integer.vt = VT_I4;
    integer.lVal = kInteger;
    VARIANT written;
    VariantInit(&written);
    zxbench::countCalls("IntegerToText_VariantChangeType", n, [&] {
        VariantChangeType(&written, &integer, 0, VT_BSTR);
        VariantClear(&written);
    });
    zxbench::countCalls("IntegerToText_ToChars", n, [&] {
        int32_t value = kInteger;
        benchmark::DoNotOptimize(value);
        writeAndAllocate(
            [&](char* first, char* last) { return std::to_chars(first, last, value).ptr; });
    });
    VARIANT real;
    VariantInit(&real);
    real.vt = VT_R8;
    real.dblVal = kDouble;
    zxbench::countCalls("DoubleToText_VariantChangeType", n, [&] {
        VariantChangeType(&written, &real, 0, VT_BSTR);
        VariantClear(&written);
    });
    zxbench::countCalls("DoubleToText_ToChars", n, [&] {
        double value = kDouble;
        benchmark::DoNotOptimize(value);
        writeAndAllocate([&](char* first, char* last) {
            return std::to_chars(first, last, value, std::chars_format::general, 15).ptr;
        });
    });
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

std::vector<zxbench::Ratio> ratios() {
    std::vector<zxbench::Ratio> all;
    for (int i = 0; i < kNumberTextCount; ++i) {
        char numerator[64];
        char denominator[64];
        std::snprintf(numerator, sizeof numerator, "TextToDouble_VariantChangeType/%d", i);
        std::snprintf(denominator, sizeof denominator, "TextToDouble_FromChars/%d", i);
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
