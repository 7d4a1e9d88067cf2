#include "standinbase.h"

#include <algorithm>

namespace zxstandin {

HRESULT Script::enter(const char16_t* member) {
    const std::lock_guard<std::mutex> guard(lock_);
    ++calls_[member];
    const auto found = results_.find(member);
    return found == results_.end() ? S_OK : found->second;
}

void Script::setResult(const char16_t* member, HRESULT result) {
    const std::lock_guard<std::mutex> guard(lock_);
    results_[member] = result;
}

void Script::setValue(const std::u16string& name, const VARIANT& value) {
    const std::lock_guard<std::mutex> guard(lock_);
    if (value.vt == VT_EMPTY) {
        values_.erase(name);
        std::erase_if(order_, [&](const std::u16string& held) { return zx::equalsFolded(held, name); });
        return;
    }
    if (values_.insert_or_assign(name, CComVariant(value)).second)
        order_.push_back(name);
}

bool Script::getValue(const std::u16string& name, VARIANT& value) const {
    const std::lock_guard<std::mutex> guard(lock_);
    const auto found = values_.find(name);
    if (found == values_.end())
        return false;
    return SUCCEEDED(VariantCopy(&value, &found->second));
}

LONG Script::callCount(const char16_t* member) const {
    const std::lock_guard<std::mutex> guard(lock_);
    const auto found = calls_.find(member);
    return found == calls_.end() ? 0 : found->second;
}

std::vector<std::u16string> Script::names() const {
    const std::lock_guard<std::mutex> guard(lock_);
    return order_;
}

} // namespace zxstandin
