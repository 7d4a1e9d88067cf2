/*
 * Keeps the links of a tree of reference-counted objects and decides when a subtree is deleted.
 * Deletion starts in releaseChild, when a child's last registration goes, or in onLastRelease,
 * when a COM count reaches 0; both first check that nothing in the subtree is referenced. It then
 * takes two walks, preparing every object before deleting the first, so that an object being
 * prepared can still reach the others.
 */
#include "qeconnectedobject.h"

#include "qeassert.h"
#include <vector>

namespace {

// The children as they are now: a hook run during the walk may change the child set.
std::vector<QEConnectedObject*> childrenOf(const std::set<QEConnectedObject*>& children) {
    return std::vector<QEConnectedObject*>(children.begin(), children.end());
}

} // namespace

QEConnectedObject::~QEConnectedObject() {
    // Only a disconnected child owns a reference to its parent; a connected one must not release
    // it. The pointer is cleared first because the release may delete the parent.
    if (disconnectedFromParent && parentObject) {
        QEConnectedObject* parent = parentObject;
        parentObject = nullptr;
        parent->release();
    }
}

void QEConnectedObject::addChild(QEConnectedObject* child_) {
    QE_ASSERT(child_ != NULL);
    if (!child_)
        return;
    // fetch_add gives the old count, so only the first registration links the child. Two addChild
    // calls need two releaseChild calls before the child leaves the tree.
    if (child_->registrationCount.fetch_add(1, std::memory_order_acq_rel) + 1 == 1) {
        QE_ASSERT(child_->parentObject == NULL);
        QE_ASSERT(childObjects.find(child_) == childObjects.end());
        child_->parentObject = this;
        child_->disconnectedFromParent = false;
        childObjects.insert(child_);
    } else {
        QE_ASSERT(this == child_->parentObject);
    }
}

void QEConnectedObject::releaseChild(QEConnectedObject* child_, bool& deleted) {
    deleted = false;
    if (!child_)
        return;
    if (child_->registrationCount.fetch_sub(1, std::memory_order_acq_rel) - 1 != 0)
        return;
    const size_t nItemsRemoved = childObjects.erase(child_);
    QE_ASSERT(nItemsRemoved == 1);
    // The child is already out of the set but keeps its parentObject, so the parent takes a
    // reference on itself for the child's sake. The child's destructor or disconnectFromParent
    // gives it back.
    if (isReferenced(child_, true)) {
        child_->disconnectedFromParent = true;
        addRef();
        return;
    }
    prepareSubtreeForDeletion(child_);
    deleteSubtree(child_);
    deleted = true;
}

void QEConnectedObject::disconnectFromParent(bool& deleted, bool releaseParent) {
    deleted = false;
    if (parentObject && !disconnectedFromParent) {
        parentObject->releaseChild(this, deleted);
        // Once deleted is true this object no longer exists, so no member may be touched after
        // this point.
        if (deleted)
            return;
    }
    QE_ASSERT(disconnectedFromParent);
    if (releaseParent && disconnectedFromParent && parentObject) {
        QEConnectedObject* parent = parentObject;
        parentObject = nullptr;
        parent->release();
    }
}

bool QEConnectedObject::isReferenced(QEConnectedObject* object, bool withDescendants) {
    if (object->getRefCount() != 0)
        return true;
    if (!withDescendants)
        return false;
    for (QEConnectedObject* childObject : object->childObjects) {
        if (!childObject) {
            QE_ASSERT(childObject != NULL);
            continue;
        }
        if (isReferenced(childObject, true))
            return true;
    }
    return false;
}

void QEConnectedObject::prepareSubtreeForDeletion(QEConnectedObject* object) {
    QE_ASSERT(object->getRefCount() == 0);
    // Set before any hook runs: a hook may drop the last reference to an object of this subtree,
    // and onLastRelease must then return without starting another deletion.
    object->beingDeleted = true;
    for (QEConnectedObject* childObject : childrenOf(object->childObjects)) {
        if (!childObject) {
            QE_ASSERT(childObject != NULL);
            continue;
        }
        prepareSubtreeForDeletion(childObject);
    }
    object->prepareForDeletion();
}

void QEConnectedObject::deleteSubtree(QEConnectedObject* object) {
    QE_ASSERT(object->getRefCount() == 0);
    for (QEConnectedObject* childObject : childrenOf(object->childObjects)) {
        if (!childObject) {
            QE_ASSERT(childObject != NULL);
            continue;
        }
        deleteSubtree(childObject);
    }
    // The children are gone by now, so the set is emptied before the object's destructor runs and
    // could meet dangling pointers.
    object->childObjects.clear();
    delete object;
}

void QEConnectedObject::onLastRelease(QEConnectedObject* object) {
    if (object->beingDeleted)
        return;
    // The climb stops at a disconnected object, since its parent no longer has it as a child. If a
    // field's count drops to 0 while its table still has one reference, the climb reaches the
    // table and nothing is deleted; the table's own last release later removes both.
    QEConnectedObject* top = object;
    while (top->parentObject && !top->disconnectedFromParent)
        top = top->parentObject;
    if (isReferenced(top, true))
        return;
    prepareSubtreeForDeletion(top);
    // If top was disconnected, its destructor releases the parent it held, which can in turn start
    // the deletion of the tree above.
    deleteSubtree(top);
}
