#pragma once

#include <cstdint>

namespace tov {

// While a scope is open on a thread, each rectangle control remembers the origin
// it gives its children (its absolute position, or none when it does not count as
// visual) the first time a child asks, so that a walk over 100,000 entries does
// not climb the same chain of parents for each of them. The hit test and the draw
// walk open one. Any change of a rectangle, a parent link or an attribute made
// through the framework forgets everything remembered; a write through
// GetRectPtr() during a scope is not noticed.
class CAbsPosScope {
public:
    CAbsPosScope() {
        if (t_epoch == 0) {
            m_outermost = true;
            t_epoch = ++t_counter;
        }
    }
    ~CAbsPosScope() {
        if (m_outermost) t_epoch = 0;
    }
    CAbsPosScope(const CAbsPosScope&) = delete;
    CAbsPosScope& operator=(const CAbsPosScope&) = delete;

    // Identifies what is remembered now; 0 when no scope is open.
    static std::uint64_t Epoch() { return t_epoch; }
    // Forgets what was remembered (called by every change of a position).
    static void Forget() {
        if (t_epoch != 0) t_epoch = ++t_counter;
    }

private:
    static inline thread_local std::uint64_t t_epoch = 0;
    static inline thread_local std::uint64_t t_counter = 0;
    bool m_outermost = false;
};

}  // namespace tov
