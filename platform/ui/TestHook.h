#pragma once

namespace rr {

// Base of the test hooks: while an instance lives it is the one in force; hooks nest, and the
// previous one comes back when the newer one goes.
template <class Derived> class TestHook {
  public:
    static Derived* active() { return static_cast<Derived*>(s_active); }

    TestHook(const TestHook&) = delete;
    TestHook& operator=(const TestHook&) = delete;

  protected:
    TestHook() : m_previous(s_active) { s_active = this; }
    ~TestHook() { s_active = m_previous; }

  private:
    TestHook* m_previous;
    static inline TestHook* s_active = nullptr;
};

} // namespace rr
