// QEObjectCollectionWithNameLookup<I, T>: a QEObjectCollection whose Item and Remove also take a
// name. It keeps a map from each element's normalised name (trimmed and, unless caseSensitive,
// lower-cased) to the element, made when the element enters; an element with an empty name has
// no entry and is reached by position and identity only. Entries of one name keep the order in
// which they were made, so a lookup finds the oldest element of that name. Unless
// allowDuplicates is set, Add refuses an element whose name is already in the map.
//
// Every class supplies getName. An element renamed while it is in the collection keeps its
// entry under the old name; removal looks under the current name and, when the element is not
// there, drops its entry wherever it is, so that no entry outlives its element.
#ifndef ZXQE_FRAME_QEOBJECTCOLLECTIONWITHNAMELOOKUP_H
#define ZXQE_FRAME_QEOBJECTCOLLECTIONWITHNAMELOOKUP_H

#include "qeobjectcollection.h"

#include <map>
#include <utility>

template <class I, class T, class B = QEBase>
class QEObjectCollectionWithNameLookup : public QEObjectCollection<I, T, B> {
    using Base = QEObjectCollection<I, T, B>;

public:
    static constexpr uint32_t kAlreadyInCollectionMessage = 126;

    using Base::Add;
    using Base::get_Item;
    using Base::removeObject;

    // Initialisers: the session with a reference on it and the two flags; read-only without
    // duplicates; writable with duplicates.
    HRESULT init(CQESession* session, bool readOnlyFlag, bool allowDuplicatesFlag) noexcept {
        this->setQESession(session, true);
        this->readOnly = readOnlyFlag;
        allowDuplicates = allowDuplicatesFlag;
        return S_OK;
    }
    HRESULT initReadOnly(CQESession* session) noexcept { return init(session, true, false); }
    HRESULT initWithDuplicates(CQESession* session) noexcept { return init(session, false, true); }

    void setAllowDuplicates(bool value) noexcept { allowDuplicates = value; }
    bool getAllowDuplicates() const noexcept { return allowDuplicates; }

    // ---- COM methods ----------------------------------------------------------------------

    // By name (the oldest element of that normalised name), by position or by the element
    // itself; DISP_E_BADINDEX when there is none, E_INVALIDARG for another kind of index. The
    // out pointer is null on every failure.
    HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, T** ppItem) {
        if (!ppItem)
            return E_POINTER;
        *ppItem = nullptr;
        if (VariantIsString(index)) {
            T* found = nullptr;
            try {
                found = lookup(VariantGetString(index));
            } catch (const std::bad_alloc&) {
                return E_OUTOFMEMORY;
            }
            if (!found)
                return DISP_E_BADINDEX;
            *ppItem = this->addRef(found);
            return S_OK;
        }
        if (VariantIsInteger(index))
            return Base::get_Item(LONG(zx::qe::PositionOf(index)), ppItem);
        if (VariantIsObject(index)) {
            const size_t position = this->find(VariantGetInterface(index));
            if (position == Base::npos)
                return DISP_E_BADINDEX;
            *ppItem = this->addRef(this->items[position]);
            return S_OK;
        }
        return E_INVALIDARG;
    }

    HRESULT STDMETHODCALLTYPE Add(T* element) {
        if (this->readOnly)
            return this->refuseReadOnly("qecollection:Add");
        if (!element)
            return E_POINTER;
        try {
            NQLib500::SWCharString name = normalizedName(element);
            if (!allowDuplicates && !name.isEmpty() && nameMap.find(name) != nameMap.end())
                return SetQEError("qecollection:Add", 0, kQECollectionChangeRefused,
                                  kAlreadyInCollectionMessage, this->getQESession(), name);
            return insertNamed(element, std::move(name));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    // By name, by position (an integer, read as unsigned) or by the element itself.
    HRESULT STDMETHODCALLTYPE Remove(VARIANT index) {
        if (this->readOnly)
            return this->refuseReadOnly("qecollection:Remove");
        if (VariantIsString(index)) {
            try {
                return removeObject(VariantGetString(index));
            } catch (const std::bad_alloc&) {
                return E_OUTOFMEMORY;
            }
        }
        if (VariantIsInteger(index))
            return this->removeAt(zx::qe::PositionOf(index));
        if (VariantIsObject(index))
            return this->removeObject(VariantGetInterface(index));
        return E_INVALIDARG;
    }

    // ---- Internal operations --------------------------------------------------------------

    void clear() {
        // The entries go first, so that no hook finds an element that is on its way out.
        nameMap.clear();
        Base::clear();
    }

    // Add without the read-only and duplicate tests. A null element is refused, as in the plain
    // template, so that the list never holds null.
    HRESULT append(T* element) {
        if (!element)
            return E_POINTER;
        try {
            return insertNamed(element, normalizedName(element));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    HRESULT removeObject(IUnknown* element) {
        const size_t position = this->find(element);
        if (position == Base::npos)
            return DISP_E_BADINDEX;
        T* found = this->items[position];
        if (!this->canRemove(found))
            return this->refuseRemoval();
        this->takeOut(position);
        forgetEntry(found);
        this->finishRemoval(found);
        return S_OK;
    }

    HRESULT removeAt(uint32_t position) {
        if (position >= this->items.size())
            return DISP_E_BADINDEX;
        T* element = this->items[position];
        if (!this->canRemove(element))
            return this->refuseRemoval();
        this->takeOut(position);
        forgetEntry(element);
        this->finishRemoval(element);
        return S_OK;
    }

    // Removes the element that a lookup of the name finds.
    virtual HRESULT removeObject(const NQLib500::SWCharString& name) {
        const auto entry = oldestEntry(normalize(name));
        if (entry == nameMap.end())
            return DISP_E_BADINDEX;
        T* element = entry->second;
        if (!this->canRemove(element))
            return this->refuseRemoval();
        const size_t position = this->find(element);
        nameMap.erase(entry);
        if (position != Base::npos) {
            this->takeOut(position);
            this->finishRemoval(element);
        }
        return S_OK;
    }

    // The element's name as it is now; empty when it has none.
    virtual NQLib500::SWCharString getName(T* element) = 0;

protected:
    QEObjectCollectionWithNameLookup() noexcept = default;
    ~QEObjectCollectionWithNameLookup() = default;

    NQLib500::SWCharString normalize(NQLib500::SWCharString name) const {
        name.trim();
        if (!caseSensitive)
            name.toLower();
        return name;
    }
    NQLib500::SWCharString normalizedName(T* element) {
        return element ? normalize(getName(element)) : NQLib500::SWCharString();
    }

    // The oldest element of the name; null when there is none.
    T* lookup(const NQLib500::SWCharString& name) const {
        const auto entry = oldestEntry(normalize(name));
        return entry == nameMap.end() ? nullptr : entry->second;
    }

    using NameMap = std::multimap<NQLib500::SWCharString, T*>;

    // The first entry made under a normalised name (a multimap keeps equal keys in insertion
    // order); end() when there is none.
    typename NameMap::const_iterator oldestEntry(const NQLib500::SWCharString& key) const {
        const auto entry = nameMap.lower_bound(key);
        return entry != nameMap.end() && entry->first == key ? entry : nameMap.end();
    }

    NameMap nameMap;
    bool caseSensitive = false;
    bool allowDuplicates = false;

private:
    HRESULT insertNamed(T* element, NQLib500::SWCharString name) {
        if (name.isEmpty())
            return this->insert(element);
        // The entry is made first: it is the step that may fail, and it is undone easily.
        const auto entry = nameMap.emplace(std::move(name), element);
        const HRESULT hr = this->insert(element);
        if (FAILED(hr))
            nameMap.erase(entry);
        return hr;
    }

    // Drops one entry of an element that has left the list: the first under its current name
    // that is the same COM object, else (the element was renamed) the first anywhere.
    void forgetEntry(T* element) noexcept {
        try {
            const NQLib500::SWCharString name = normalizedName(element);
            if (!name.isEmpty()) {
                const auto [first, last] = nameMap.equal_range(name);
                for (auto it = first; it != last; ++it) {
                    if (IsSameObject(it->second, element)) {
                        nameMap.erase(it);
                        return;
                    }
                }
            }
        } catch (const std::bad_alloc&) {
            // The search by identity below needs no memory.
        }
        for (auto it = nameMap.begin(); it != nameMap.end(); ++it) {
            if (IsSameObject(it->second, element)) {
                nameMap.erase(it);
                return;
            }
        }
    }
};

#endif
