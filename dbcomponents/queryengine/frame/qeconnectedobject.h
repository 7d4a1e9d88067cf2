// QEConnectedObject: the parent and child bookkeeping of engine objects that live in a tree (a
// connection's tables, a table's fields, a rowset's columns ...). A parent does not reference its
// children; it keeps them alive by the tree. A child that its parent lets go is deleted with its
// whole subtree, unless it or a descendant still has outside references: then it is marked
// disconnected, keeps its parent alive with one reference, and its subtree is deleted when its
// own last reference goes.
//
// A connected COM object's Release hands the last reference over to onLastRelease instead of
// deleting the object; CComObject does so for every class derived from this one (below).
#ifndef ZXQE_QECONNECTEDOBJECT_H
#define ZXQE_QECONNECTEDOBJECT_H

#include "atl/comobject.h"

#include <atomic>
#include <concepts>
#include <cstdint>
#include <set>

class QEConnectedObject {
public:
    QEConnectedObject() noexcept = default;
    QEConnectedObject(const QEConnectedObject&) = delete;
    QEConnectedObject& operator=(const QEConnectedObject&) = delete;
    // Releases the parent when this object was disconnected from it and still holds it.
    virtual ~QEConnectedObject();

    // The object's own COM reference count, AddRef and Release.
    virtual int32_t getRefCount() = 0;
    virtual void addRef() = 0;
    virtual void release() = 0;
    // Runs before the object is deleted with its subtree; releases what the object holds.
    virtual void prepareForDeletion() {}

    // Counts one registration of child with this parent; the first makes this object its
    // parent.
    void addChild(QEConnectedObject* child_);
    // Drops one registration of child; the last takes it out of the tree and deletes its
    // subtree, or disconnects it when something in that subtree is still referenced. deleted
    // tells whether the child is gone.
    void releaseChild(QEConnectedObject* child_, bool& deleted);
    // The child side of releaseChild. With releaseParent, an object left disconnected releases
    // the parent it holds and becomes a root.
    void disconnectFromParent(bool& deleted, bool releaseParent);

    // Whether the object (and, when asked, any object of its subtree) has COM references.
    static bool isReferenced(QEConnectedObject* object, bool withDescendants);
    // Runs prepareForDeletion on the whole subtree, children before their parent.
    static void prepareSubtreeForDeletion(QEConnectedObject* object);
    // Deletes the whole subtree, children before their parent.
    static void deleteSubtree(QEConnectedObject* object);
    // What the COM Release of a connected object calls at count 0: the tree above it, up to
    // its root or first disconnected ancestor, is deleted when nothing in it is referenced.
    static void onLastRelease(QEConnectedObject* object);

    QEConnectedObject* getParentObject() const noexcept { return parentObject; }
    bool isDisconnectedFromParent() const noexcept { return disconnectedFromParent; }
    // Whether the deletion of a subtree holding the object has begun.
    bool isBeingDeleted() const noexcept { return beingDeleted; }
    const std::set<QEConnectedObject*>& getChildObjects() const noexcept { return childObjects; }

private:
    QEConnectedObject* parentObject = nullptr;
    std::set<QEConnectedObject*> childObjects;
    bool disconnectedFromParent = false;
    // Set when the object's subtree deletion has begun: references that the deletion itself
    // drops (a prepared object releasing another of its tree) must not start a second one.
    bool beingDeleted = false;
    std::atomic<int32_t> registrationCount{0};
};

// The ordinary COM object form of a connected class: as the frame's CComObject, except that
// the last Release hands the object to QEConnectedObject::onLastRelease, which deletes it (with
// its tree) only when nothing in the tree is referenced any more.
template <class Base>
requires std::derived_from<Base, QEConnectedObject>
class CComObject<Base> : public Base {
public:
    using BaseClass = Base;

    explicit CComObject(void* = nullptr) noexcept { g_AtlModule.Lock(); }
    ~CComObject() override {
        zx::atl::beginDestruction(this);
        g_AtlModule.Unlock();
    }

    ULONG STDMETHODCALLTYPE AddRef() override { return this->InternalAddRef(); }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG count = this->InternalRelease();
        if (count == 0)
            QEConnectedObject::onLastRelease(this);
        return count;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        return this->ComMapQueryInterface(riid, ppv);
    }
    IUnknown* GetControllingUnknown() override { return this->GetUnknown(); }

    int32_t getRefCount() override { return this->m_dwRef.load(std::memory_order_acquire); }
    void addRef() override { AddRef(); }
    void release() override { Release(); }

    // A new object that has run its final construction, with no reference held for the caller;
    // a failing final construction destroys it and is returned.
    static HRESULT CreateInstance(CComObject<Base>** pp) {
        if (!pp)
            return E_POINTER;
        return zx::atl::createObject(nullptr, *pp);
    }
};

#endif
