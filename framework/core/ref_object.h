#pragma once
// Counted, checked handles. A ref_object holds a pointer, an element position and a shared
// block that counts the handles and knows how to dispose of the pointee. Counts are plain:
// a handle and its copies belong to one thread at a time.
#include <cstdint>
#include <cstdlib>
#include <type_traits>
#include <utility>
#include <vector>

#include "framework/core/exception.h"

namespace bren {

// The shared block. One concrete subclass per disposal form.
class ref_object_deleter {
public:
    ref_object_deleter() = default;
    ref_object_deleter(const ref_object_deleter&) = delete;
    ref_object_deleter& operator=(const ref_object_deleter&) = delete;
    virtual ~ref_object_deleter() = default;

    // Disposes of the pointee (only called for owning blocks).
    virtual void Destroy() = 0;

    // Count minus one; at zero the owned pointee is destroyed. True when the count reached
    // zero: the caller then deletes the block.
    bool Release()
    {
        if (--refs != 0)
            return false;
        if (owner)
            Destroy();
        return true;
    }

    std::int32_t refs = 0;
    bool owner = false;
    std::uint32_t elementSize = 0;
    std::uint32_t elementCount = 0;
    void* pointee = nullptr;
};

// `delete` of a single object.
template <class T>
class ref_object_deleter_single final : public ref_object_deleter {
public:
    void Destroy() override
    {
        if (pointee)
            delete static_cast<T*>(pointee);
    }
};

// Array `delete`: every element's destructor, then the memory.
template <class T>
class ref_object_deleter_array final : public ref_object_deleter {
public:
    void Destroy() override
    {
        if (pointee)
            delete[] static_cast<T*>(pointee);
    }
};

// Memory from malloc (C libraries, raw byte blocks): only freed.
template <class T>
class ref_object_deleter_memory final : public ref_object_deleter {
public:
    void Destroy() override
    {
        if (pointee)
            std::free(pointee);
    }
};

// Interface pointers with their own reference count: one Release.
template <class T>
class ref_object_deleter_release final : public ref_object_deleter {
public:
    void Destroy() override
    {
        if (pointee)
            static_cast<T*>(pointee)->Release();
    }
};

class ref_registry;

template <class T>
class ref_object {
public:
    using element_type = T;

    ref_object() = default;

    explicit ref_object(T* p, bool owner = true)
    {
        if (p)
            reset(p, owner, 1, false, nullptr);
    }

    ref_object(const ref_object& other) : ptr_(other.ptr_), pos_(other.pos_), block_(other.block_)
    {
        if (block_)
            ++block_->refs;
    }

    // A handle of a derived type converts to its base type; the block keeps the element size
    // of the type it was made for.
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>>>
    ref_object(const ref_object<U>& other)
        : ptr_(other.ptr_), pos_(other.pos_), block_(other.block_)
    {
        if (block_)
            ++block_->refs;
    }

    ~ref_object() { release(); }

    ref_object& operator=(const ref_object& other)
    {
        if (this == &other)
            return *this;
        // Take the new reference first so that assigning a copy of the same block is safe.
        if (other.block_)
            ++other.block_->refs;
        release();
        ptr_ = other.ptr_;
        pos_ = other.pos_;
        block_ = other.block_;
        return *this;
    }

    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>>>
    ref_object& operator=(const ref_object<U>& other)
    {
        if (other.block_)
            ++other.block_->refs;
        release();
        ptr_ = other.ptr_;
        pos_ = other.pos_;
        block_ = other.block_;
        return *this;
    }

    // Drops this handle's reference; the pointer word stays when there is no block.
    void release()
    {
        if (!block_)
            return;
        ref_object_deleter* b = block_;
        ptr_ = nullptr;
        block_ = nullptr;
        if (b->Release())
            delete b;
    }

    // Binds the handle. A handle that still holds a block releases it first.
    void reset(T* p, bool owner = true, std::uint32_t count = 1, bool array = false,
               ref_object_deleter* block = nullptr)
    {
        release();
        ptr_ = p;
        pos_ = 0;
        if (count == 0)
            return;
        if (!owner && block)
            throw Common::CSyntaxException("Only when owner, ref_object can specified");
        ref_object_deleter* b = block;
        if (!b) {
            if (array)
                b = new ref_object_deleter_array<T>();
            else
                b = new ref_object_deleter_single<T>();
            b->pointee = const_cast<std::remove_cv_t<T>*>(p);
        }
        b->refs = 1;
        b->owner = owner;
        b->elementSize = static_cast<std::uint32_t>(sizeof(T));
        b->elementCount = count;
        block_ = b;
    }

    // Binds an interface pointer that is disposed of by its own Release.
    void reset_interface(T* p)
    {
        release();
        ptr_ = p;
        pos_ = 0;
        if (!p)
            return;
        auto* b = new ref_object_deleter_release<T>();
        b->pointee = p;
        b->refs = 1;
        b->owner = true;
        b->elementSize = static_cast<std::uint32_t>(sizeof(T));
        b->elementCount = 1;
        block_ = b;
    }

    // Unchecked address of element position + i.
    T* get(std::uint32_t i = 0) const
    {
        if (!ptr_)
            return nullptr;
        // The first element is the pointer itself: reading the block's element size for it
        // would touch another heap block on every access through the handle.
        if (pos_ == 0 && i == 0)
            return ptr_;
        auto* base = reinterpret_cast<char*>(const_cast<std::remove_cv_t<T>*>(ptr_));
        return reinterpret_cast<T*>(base + std::size_t(element_size()) * (std::size_t(pos_) + i));
    }

    // Checked address of element position + i.
    T& operator[](std::uint32_t i) const
    {
        if (!ptr_)
            throw Common::CNullPointerException("null");
        if (std::uint64_t(pos_) + i >= size())
            throw Common::CIndexOutOfBoundsException("out of Index");
        return *get(i);
    }

    T* operator->() const
    {
        if (!ptr_)
            throw Common::CNullPointerException("null");
        return get(0);
    }
    T& operator*() const { return (*this)[0]; }

    explicit operator bool() const { return ptr_ != nullptr; }
    bool empty() const { return ptr_ == nullptr; }

    std::uint32_t size() const { return block_ ? block_->elementCount : 0; }
    std::uint32_t element_size() const { return block_ ? block_->elementSize : 0; }
    std::uint32_t position() const { return pos_; }
    // Handles sharing the block; 0 without one.
    std::int32_t use_count() const { return block_ ? block_->refs : 0; }
    ref_object_deleter* deleter() const { return block_; }
    // The bound pointer as stored (the first element, not position-adjusted).
    T* pointer() const { return ptr_; }

    // A copy designating element position + n.
    ref_object offset(std::uint32_t n) const
    {
        ref_object r(*this);
        r.pos_ += n;
        return r;
    }

    template <class U>
    bool operator==(const ref_object<U>& o) const
    {
        return get() == o.get();
    }

private:
    template <class U>
    friend class ref_object;
    template <class U>
    friend class ref_entry;

    T* ptr_ = nullptr;
    std::uint32_t pos_ = 0;
    ref_object_deleter* block_ = nullptr;
};

// A byte array: a heap block whose shared block records the byte count; empty for 0 bytes.
inline ref_object<std::uint8_t> MakeByteArray(std::uint32_t size)
{
    ref_object<std::uint8_t> r;
    if (size)
        r.reset(new std::uint8_t[size](), true, size, true);
    return r;
}

// Type-independent side of a registered handle, so one registry can clear entries of any type.
class ref_entry_link {
public:
    ref_registry* registry() const { return registry_; }

protected:
    ref_entry_link() = default;
    virtual ~ref_entry_link() = default;
    // Drops the handle's reference because its registry goes away.
    virtual void DropFromRegistry() = 0;

    ref_registry* registry_ = nullptr;
    friend class ref_registry;
};

// A shared block that lists the handles registered with it. Destroying its pointee clears
// every registered handle, so outstanding handles read as empty.
class ref_registry final : public ref_object_deleter {
public:
    // An owning registry over a one-pointer cell holding `self`, not yet counted by any handle.
    static ref_registry* Create(void* self)
    {
        auto* r = new ref_registry();
        r->pointee = new void*(self);
        return r;
    }

    void Destroy() override
    {
        delete static_cast<void**>(pointee);
        pointee = nullptr;
        // Entries may unregister while being cleared; work on a copy.
        std::vector<ref_entry_link*> entries;
        entries.swap(entries_);
        destroying_ = true;
        for (ref_entry_link* e : entries) {
            e->DropFromRegistry();
            e->registry_ = nullptr;
        }
        destroying_ = false;
        entries_.clear();
    }

    void Add(ref_entry_link* e)
    {
        if (entries_.size() == entries_.capacity())
            entries_.reserve(entries_.empty() ? 1 : entries_.size() * 2);
        entries_.push_back(e);
    }

    void Remove(ref_entry_link* e)
    {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (*it == e) {
                entries_.erase(it);
                return;
            }
        }
    }

    const std::vector<ref_entry_link*>& entries() const { return entries_; }
    bool destroying() const { return destroying_; }

private:
    ref_registry() = default;
    std::vector<ref_entry_link*> entries_;
    bool destroying_ = false;
};

template <class T>
class ref_entry : public ref_object<T>, private ref_entry_link {
public:
    ref_entry() = default;

    // A handle listed in `registry` (when not null) while it lives.
    ref_entry(const ref_object<T>& handle, ref_registry* registry) : ref_object<T>(handle)
    {
        registry_ = registry;
        Register();
    }

    ref_entry(const ref_entry& other) : ref_object<T>(other)
    {
        registry_ = other.registry_;
        Register();
    }

    ref_entry& operator=(const ref_entry& other)
    {
        if (this == &other)
            return *this;
        ref_object<T>::operator=(other);
        Unregister();
        registry_ = other.registry_;
        Register();
        return *this;
    }

    ~ref_entry()
    {
        Unregister();
        ref_object<T>::release();
    }

    void Register()
    {
        if (registry_)
            registry_->Add(this);
    }

    void Unregister()
    {
        if (!registry_)
            return;
        registry_->Remove(this);
        registry_ = nullptr;
    }

    ref_registry* registry() const { return registry_; }

private:
    void DropFromRegistry() override
    {
        ref_object_deleter* b = this->block_;
        this->ptr_ = nullptr;
        this->block_ = nullptr;
        if (!b)
            return;
        if (b == registry_) {
            // The registry's own block: its lifetime belongs to whoever destroys it.
            --b->refs;
            return;
        }
        if (b->Release())
            delete b;
    }
};

} // namespace bren
