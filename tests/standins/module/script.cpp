#include "standinbase.h"

#include <algorithm>

namespace zxstandin {

Script& moduleScript() {
    static Script module;
    return module;
}

bool Script::ownResult(const std::u16string& member, HRESULT& result) const {
    const std::lock_guard<std::mutex> guard(lock_);
    const auto found = results_.find(member);
    if (found == results_.end())
        return false;
    result = found->second;
    return true;
}

bool Script::ownValue(const std::u16string& name, VARIANT& value) const {
    const std::lock_guard<std::mutex> guard(lock_);
    const auto found = values_.find(name);
    if (found == values_.end())
        return false;
    // VariantCopy clears the target first, so the caller must pass an initialised VARIANT.
    return SUCCEEDED(VariantCopy(&value, &found->second));
}

HRESULT Script::enter(const char16_t* member, const std::u16string& detail) {
    {
        // The block frees the lock before ownResult takes it again, as std::mutex is not
        // recursive.
        const std::lock_guard<std::mutex> guard(lock_);
        ++calls_[member];
    }
    const std::u16string name = moduleName(member);
    // Kind "MetaDataSession" with detail "3,abc" logs
    // "MetaDataSession.GetRepositoryObject(3,abc)"; the module's count leaves out the detail.
    std::u16string line = name.empty() ? std::u16string(member) : name;
    if (!detail.empty())
        line += u"(" + detail + u")";
    Script& module = moduleScript();
    if (this != &module) {
        // Must come before the guard below, since log takes the same lock.
        module.log(line);
        const std::lock_guard<std::mutex> guard(module.lock_);
        ++module.calls_[name];
    }
    HRESULT result = S_OK;
    // The object's own result wins, so its own S_OK overrides a class-wide failure.
    if (ownResult(member, result))
        return result;
    if (!name.empty() && module.ownResult(name, result))
        return result;
    return S_OK;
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
    // Only a new key is appended: "Text" and then "TEXT" leave one name, "Text".
    if (values_.insert_or_assign(name, CComVariant(value)).second)
        order_.push_back(name);
}

bool Script::getValue(const std::u16string& name, VARIANT& value) const {
    if (ownValue(name, value))
        return true;
    const std::u16string shared = moduleName(name);
    return !shared.empty() && moduleScript().ownValue(shared, value);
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

void Script::log(const std::u16string& line) {
    const std::lock_guard<std::mutex> guard(lock_);
    log_.push_back(line);
}

std::u16string Script::logText() const {
    const std::lock_guard<std::mutex> guard(lock_);
    std::u16string text;
    for (const std::u16string& line : log_) {
        if (!text.empty())
            text += u"\n";
        text += line;
    }
    return text;
}

void Script::reset() {
    // Declared before the guard, so the old values are released after the lock is freed.
    std::map<std::u16string, CComVariant, NoCaseLess> gone;
    const std::lock_guard<std::mutex> guard(lock_);
    results_.clear();
    calls_.clear();
    gone.swap(values_);
    order_.clear();
    log_.clear();
}

} // namespace zxstandin
