#pragma once

#include <cstddef>
#include <new>

namespace ciarlotto {

/// Asks the system to back the whole 2 MB pages within [data, data + bytes) with huge pages when
/// they are first touched: a large text or index then takes a few hundred page faults instead of
/// a hundred thousand, and random reads into it miss the address cache far less. A hint only;
/// nothing happens where it is not supported. One system call.
void AdviseHugePages(void* data, std::size_t bytes);

/// Maps the pages of [data, data + bytes) for writing now, leaving what they hold as it is, so
/// that writes into them later take no page fault. Nothing happens where it is not supported.
/// One system call, and the faults it saves.
void MapPagesNow(void* data, std::size_t bytes);

/// An allocator for large arrays of plain numbers: blocks of 2 MB or more start on a 2 MB
/// boundary with huge pages advised, and resizing leaves new elements uninitialised, since the
/// index writes every one of them anyway.
template <typename T>
struct LargeArrayAllocator {
    using value_type = T;
    static constexpr std::size_t kHugePage = std::size_t{2} << 20;

    LargeArrayAllocator() = default;
    template <typename U>
    LargeArrayAllocator(const LargeArrayAllocator<U>&) {}

    T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kHugePage) return static_cast<T*>(::operator new(bytes));
        void* data = ::operator new ((bytes + kHugePage - 1) / kHugePage * kHugePage,
                                     std::align_val_t{kHugePage});
        AdviseHugePages(data, bytes);
        return static_cast<T*>(data);
    }
    void deallocate(T* data, std::size_t n) {
        if (n * sizeof(T) < kHugePage) return ::operator delete(data);
        ::operator delete (data, std::align_val_t{kHugePage});
    }
    template <typename U>
    void construct(U* at) {
        ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(static_cast<Args&&>(args)...);
    }

    template <typename U>
    bool operator==(const LargeArrayAllocator<U>&) const {
        return true;
    }
};

}  // namespace ciarlotto
