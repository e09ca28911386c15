// A test's clean-up that runs however the test function ends, as
// qScopeGuard's does, and never throws. An exception out of a scope guard's
// destructor ends the whole program (std::terminate): every later test
// function of the program, or of its share, would go unrun, and the failure
// that the clean-up met would be told instead of the test's own. Here each
// step's exception (a statement the server refused, "deadlock detected") is
// caught and told: it fails the test function under way when nothing has
// failed it yet, and is a warning beside the failure that came first
// otherwise. The steps run in turn, each whatever became of the one before.
//
//   const auto back = CleanUp([&] { admin->execScript(...); },
//                             [&] { reopenAs(*inst, QString()); });
//   ...
//   back.dismiss();   // nothing is run
#pragma once

#include <exception>
#include <source_location>
#include <tuple>
#include <utility>

namespace testcleanup {

// Tells a step's failure (what: the exception's text; null for an exception
// that is no std::exception), as above.
void Tell(const char* what, int step, int steps, const std::source_location& where);

template <typename Step>
void Run(Step& step, int index, int steps, const std::source_location& where) noexcept
{
    try {
        step();
    } catch (const std::exception& e) {
        Tell(e.what(), index, steps, where);
    } catch (...) {
        Tell(nullptr, index, steps, where);
    }
}

}  // namespace testcleanup

template <typename... Steps>
class [[nodiscard]] CleanUp {
public:
    explicit CleanUp(Steps... steps, const std::source_location& where = std::source_location::current())
        : m_steps(std::move(steps)...), m_where(where)
    {
    }
    CleanUp(CleanUp&& other) : m_steps(std::move(other.m_steps)), m_where(other.m_where), m_active(std::exchange(other.m_active, false)) {}
    CleanUp(const CleanUp&) = delete;
    CleanUp& operator=(const CleanUp&) = delete;
    CleanUp& operator=(CleanUp&&) = delete;
    ~CleanUp()
    {
        if (!m_active)
            return;
        std::apply(
            [this](Steps&... step) {
                int index = 0;
                (testcleanup::Run(step, ++index, int(sizeof...(Steps)), m_where), ...);
            },
            m_steps);
    }
    void dismiss() { m_active = false; }

private:
    std::tuple<Steps...> m_steps;
    std::source_location m_where;
    bool m_active = true;
};

template <typename... Steps>
CleanUp(Steps...) -> CleanUp<Steps...>;
