// C++ access to a loaded build of the fake driver module: finds its control functions
// (fakedriver_control.h) on the module handle and wraps them. The handle is the dynamic
// loader's (dlopen's, which LoadLibraryW's HMODULE also is); the module must stay loaded while
// the wrapper is used.
#ifndef ZXDB_TESTS_FAKEDRIVER_H
#define ZXDB_TESTS_FAKEDRIVER_H

#include "fakedriver_control.h"

#include <string>
#include <string_view>
#include <vector>

class FakeDriver {
public:
    struct Call : ZxFakeCall {
        std::u16string text;
    };

    explicit FakeDriver(void* module);

    // False when the module lacks a control function (it is not a build of the fake).
    bool valid() const { return valid_; }

    // A rule for the entry point with every other field 0.
    static ZxFakeRule rule(const char* entryPoint);

    void reset() const { reset_(); }
    bool addRule(const ZxFakeRule& rule) const { return addRule_(&rule) == 0; }
    bool addTable(const ZxFakeTable& table) const { return addTable_(&table) == 0; }
    bool addQualifier(const ZxFakeQualifier& qualifier) const {
        return addQualifier_(&qualifier) == 0;
    }
    // The qualifier path (and the qualifiers' descriptions, when given) of a scripted table.
    bool setTableQualifiers(const char16_t* qualifiedName,
                            const std::vector<const char16_t*>& qualifiers,
                            const std::vector<const char16_t*>& descriptions = {}) const {
        return setTableQualifiers_(qualifiedName, uint32_t(qualifiers.size()), qualifiers.data(),
                                   descriptions.empty() ? nullptr : descriptions.data()) == 0;
    }
    void setThreadSafety(int32_t isThreadSafe, uint16_t canMakeThreadSafe = 0) const {
        setThreadSafety_(isThreadSafe, canMakeThreadSafe);
    }
    void setInfo(uint32_t infoId, uint32_t value) const { setInfo_(infoId, value); }
    bool replaceTable(const ZxFakeTable& table) const { return replaceTable_(&table) == 0; }
    bool removeTable(const char16_t* qualifiedName) const {
        return removeTable_(qualifiedName) == 0;
    }
    void setChildTables(const char16_t* qualifiedName,
                        const std::vector<ZxFakeTable>& children) const {
        setChildTables_(qualifiedName, uint32_t(children.size()), children.data());
    }
    void setConnectionParameters(const std::vector<ZxFakeParameter>& parameters) const {
        setConnectionParameters_(uint32_t(parameters.size()), parameters.data());
    }
    void setOutputValue(uint32_t index, const ZxFakeValue& value) const {
        setOutputValue_(index, &value);
    }
    uint32_t release(const char* entryPoint = nullptr) const { return release_(entryPoint); }
    bool waitBlocked(const char* entryPoint, uint32_t count, uint32_t timeoutMs = 10000) const {
        return waitBlocked_(entryPoint, count, timeoutMs) != 0;
    }
    bool waitCalls(uint32_t count, uint32_t timeoutMs = 10000) const {
        return waitCalls_(count, timeoutMs) != 0;
    }

    std::vector<Call> calls() const;
    std::vector<Call> callsTo(std::string_view entryPoint) const;
    ZxFakeStats stats() const;
    std::vector<std::string> violations() const;
    uint32_t currentThreadId() const { return currentThreadId_(); }

private:
    template <class Function>
    Function find(void* module, const char* name);

    bool valid_ = true;
    decltype(&ZxFakeReset) reset_;
    decltype(&ZxFakeAddRule) addRule_;
    decltype(&ZxFakeAddTable) addTable_;
    decltype(&ZxFakeAddQualifier) addQualifier_;
    decltype(&ZxFakeSetTableQualifiers) setTableQualifiers_;
    decltype(&ZxFakeSetThreadSafety) setThreadSafety_;
    decltype(&ZxFakeSetInfo) setInfo_;
    decltype(&ZxFakeSetConnectionParameters) setConnectionParameters_;
    decltype(&ZxFakeReplaceTable) replaceTable_;
    decltype(&ZxFakeRemoveTable) removeTable_;
    decltype(&ZxFakeSetChildTables) setChildTables_;
    decltype(&ZxFakeSetOutputValue) setOutputValue_;
    decltype(&ZxFakeRelease) release_;
    decltype(&ZxFakeWaitBlocked) waitBlocked_;
    decltype(&ZxFakeWaitCalls) waitCalls_;
    decltype(&ZxFakeCallCount) callCount_;
    decltype(&ZxFakeGetCall) getCall_;
    decltype(&ZxFakeGetCallText) getCallText_;
    decltype(&ZxFakeGetStats) getStats_;
    decltype(&ZxFakeViolationCount) violationCount_;
    decltype(&ZxFakeGetViolation) getViolation_;
    decltype(&ZxFakeCurrentThreadId) currentThreadId_;
};

#endif
