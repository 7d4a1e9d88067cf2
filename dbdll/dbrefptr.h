// DbRefPtr: a counted reference to a DbRefCount object. Storing an object adds a reference to it
// before the reference to the previous one is released; a null reference holds nothing.
#ifndef ZXQE_DBDLL_DBREFPTR_H
#define ZXQE_DBDLL_DBREFPTR_H

#include <utility>

template <class T>
class DbRefPtr {
public:
    DbRefPtr() noexcept = default;
    explicit DbRefPtr(T* object) noexcept { reset(object); }
    DbRefPtr(const DbRefPtr& other) noexcept { reset(other.object_); }
    DbRefPtr(DbRefPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    DbRefPtr& operator=(const DbRefPtr& other) noexcept {
        reset(other.object_);
        return *this;
    }
    DbRefPtr& operator=(DbRefPtr&& other) noexcept {
        if (this != &other) {
            T* previous = std::exchange(object_, std::exchange(other.object_, nullptr));
            if (previous)
                previous->Release();
        }
        return *this;
    }
    ~DbRefPtr() { reset(); }

    void reset(T* object = nullptr) noexcept {
        if (object)
            object->AddRef();
        T* previous = std::exchange(object_, object);
        if (previous)
            previous->Release();
    }

    T* get() const noexcept { return object_; }
    T* operator->() const noexcept { return object_; }
    T& operator*() const noexcept { return *object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

#endif
