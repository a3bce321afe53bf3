#pragma once
// Makes memory run out: while an object of this class lives, the process may
// map no more than the given number of bytes of address space in all, so that
// an allocation beyond it throws std::bad_alloc. The old limit comes back when
// the object goes, also when a test fails on the way.

#include <sys/resource.h>

class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(rlim_t bytes)
    {
        m_ok = getrlimit(RLIMIT_AS, &m_saved) == 0;
        rlimit tight = m_saved;
        tight.rlim_cur = bytes;
        m_ok = m_ok && setrlimit(RLIMIT_AS, &tight) == 0;
    }
    ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &m_saved); }
    AddressSpaceLimit(const AddressSpaceLimit &) = delete;
    AddressSpaceLimit &operator=(const AddressSpaceLimit &) = delete;
    /// Whether the limit is in force.
    bool ok() const { return m_ok; }

private:
    rlimit m_saved{};
    bool m_ok = false;
};
