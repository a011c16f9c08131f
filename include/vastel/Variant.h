// Qor::CVariantSimpleFlavor: a two-word type-erased value with a small-buffer rule; part of the host
// contract.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace Qor
{

// The readable (demangled) name of a type, as the texts of type mismatches show it.
inline std::string ReadableTypeName(const std::type_info& type)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && text ? std::string(text.get()) : std::string(type.name());
}

class CVariantSimpleFlavor
{
public:
    // The holder interface; its operation order is shared with holders that other modules build.
    class IHolder
    {
    public:
        virtual void* Value() = 0;
        virtual const void* Value() const = 0;
        virtual const std::type_info& Type() const = 0;
        // Equal type_info objects, or equal type names (types seen from different modules still match).
        virtual bool IsType(const std::type_info& type) const = 0;
        virtual size_t ValueSize() const = 0;
        virtual size_t HolderSize() const = 0;
        // True when the first machine word of both values is the same (for shared pointers: the same object).
        virtual bool Equals(const IHolder& other) const = 0;
        virtual void CopyTo(CVariantSimpleFlavor& target) const = 0;
        // Destroys and frees a holder on the heap.
        virtual void Destroy() = 0;
        virtual ~IHolder() = default;
    };

    template <typename T> class Holder final : public IHolder
    {
    public:
        explicit Holder(const T& value) : m_value(value) {}
        void* Value() override { return &m_value; }
        const void* Value() const override { return &m_value; }
        const std::type_info& Type() const override { return typeid(T); }
        bool IsType(const std::type_info& type) const override
        {
            return type == typeid(T) || std::strcmp(type.name(), typeid(T).name()) == 0;
        }
        size_t ValueSize() const override { return sizeof(T); }
        size_t HolderSize() const override { return sizeof(Holder); }
        bool Equals(const IHolder& other) const override
        {
            const size_t n = std::min({sizeof(void*), ValueSize(), other.ValueSize()});
            return std::memcmp(Value(), other.Value(), n) == 0;
        }
        void CopyTo(CVariantSimpleFlavor& target) const override { target.Set(m_value); }
        void Destroy() override { delete this; }

        T m_value;
    };

    CVariantSimpleFlavor() = default;
    template <typename T, typename = std::enable_if_t<!std::is_same_v<std::decay_t<T>, CVariantSimpleFlavor>>>
    CVariantSimpleFlavor(const T& value)
    {
        Set(value);
    }
    CVariantSimpleFlavor(const CVariantSimpleFlavor& other)
    {
        if (const IHolder* held = other.Held())
            held->CopyTo(*this);
    }
    CVariantSimpleFlavor& operator=(const CVariantSimpleFlavor& other)
    {
        if (this != &other)
        {
            if (const IHolder* held = other.Held())
                held->CopyTo(*this);
            else
                Clear();
        }
        return *this;
    }
    CVariantSimpleFlavor(CVariantSimpleFlavor&& other) noexcept { TakeFrom(other); }
    CVariantSimpleFlavor& operator=(CVariantSimpleFlavor&& other) noexcept
    {
        if (this != &other)
        {
            Clear();
            TakeFrom(other);
        }
        return *this;
    }
    ~CVariantSimpleFlavor() { Clear(); }

    // Holds a copy of value. A holder that fits in the two words lives in place, any other on the heap
    // (every shared-pointer holder is 24 bytes, so those are always on the heap).
    template <typename T> void Set(const T& value)
    {
        if constexpr (FitsInPlace<T>())
        {
            // Copy first: value may live in the holder that is about to go.
            T copy(value);
            Clear();
            new (m_words) Holder<T>(copy);
        }
        else
        {
            IHolder* holder = new Holder<T>(value);
            Clear();
            std::memcpy(m_words + sizeof(void*), &holder, sizeof holder);
        }
    }

    // A copy of the held value; throws std::runtime_error when empty or holding another type.
    template <typename T> T Get() const
    {
        const IHolder* held = Held();
        if (!held)
            throw std::runtime_error("Empty value is queried");
        if (!held->IsType(typeid(T)))
            throw std::runtime_error("Type mismatch: '" + ReadableTypeName(typeid(T)) + "' and '" +
                                     ReadableTypeName(held->Type()) + "'");
        return *static_cast<const T*>(held->Value());
    }

    // Compares type names; an empty value counts as holding std::nullptr_t. Never throws.
    template <typename T> bool Is() const
    {
        const IHolder* held = Held();
        const std::type_info& type = held ? held->Type() : typeid(std::nullptr_t);
        return std::strcmp(type.name(), typeid(T).name()) == 0;
    }

    bool IsEmpty() const { return Word(0) == nullptr && Word(1) == nullptr; }
    std::string HeldTypeName() const
    {
        const IHolder* held = Held();
        return ReadableTypeName(held ? held->Type() : typeid(std::nullptr_t));
    }
    bool HeldInPlace() const { return Word(0) != nullptr; }

    // The held holder: the in-place one, else the heap one, else null.
    const IHolder* Held() const
    {
        if (Word(0))
            return std::launder(reinterpret_cast<const IHolder*>(m_words));
        return static_cast<const IHolder*>(Word(1));
    }
    IHolder* Held() { return const_cast<IHolder*>(std::as_const(*this).Held()); }

    // Destroys the held holder by the small-buffer rule (in place up to two words, else on the heap).
    void Clear()
    {
        if (IHolder* held = Held())
        {
            if (held->HolderSize() <= sizeof(m_words))
                held->~IHolder();
            else
                held->Destroy();
        }
        std::memset(m_words, 0, sizeof m_words);
    }

private:
    template <typename T> static constexpr bool FitsInPlace()
    {
        return sizeof(Holder<T>) <= 2 * sizeof(void*) && alignof(Holder<T>) <= alignof(void*) &&
               std::is_trivially_copyable_v<T>;
    }

    const void* Word(int i) const
    {
        const void* w;
        std::memcpy(&w, m_words + i * sizeof(void*), sizeof w);
        return w;
    }

    void TakeFrom(CVariantSimpleFlavor& other)
    {
        if (other.HeldInPlace())
            other.Held()->CopyTo(*this);
        else
            std::memcpy(m_words, other.m_words, sizeof m_words);
        if (other.HeldInPlace())
            other.Clear();
        else
            std::memset(other.m_words, 0, sizeof other.m_words);
    }

    alignas(void*) unsigned char m_words[2 * sizeof(void*)] = {};
};

static_assert(sizeof(CVariantSimpleFlavor) == 2 * sizeof(void*), "the variant is two machine words");

} // namespace Qor
