#pragma once

#include <atomic>

// Is there a usable network path right now? Answered from any thread without waiting. The answer is
// true until the first report says otherwise; reports come from Qt's network information where a
// backend can be loaded, otherwise the answer stays true.
class Netz
{
public:
    static Netz& shared();

    bool erreichbar() const { return m_erreichbar.load(std::memory_order_acquire); }

    // A path report: whether the network path is usable.
    void melde(bool nutzbar) { m_erreichbar.store(nutzbar, std::memory_order_release); }

    // Before the first access: create the instance without a platform source, so that only melde()
    // changes the answer (tests).
    static void ohneQuelle();

private:
    Netz() = default;
    void verbindeQuelle();

    std::atomic<bool> m_erreichbar{true};
};
