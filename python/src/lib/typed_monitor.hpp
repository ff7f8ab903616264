#pragma once

#include <type_traits>
#include <utility>
#include <variant>

#include "core/robustness_interval.hpp"
#include "monitor/monitor_choices.hpp"
#include "monitor/monitor_engine.hpp"
#include "monitor/semantics_traits.hpp"

namespace wexla::python {

// A MonitorEngine tagged with the semantics it was built for. Every
// operation dispatches on the semantics: the two qualitative ones share the
// bool engine, so the semantics, not the variant's index, is what decides.
class TypedMonitor {
public:
    template <Semantics S>
    static TypedMonitor make(MonitorEngine<SemanticsValue<S>>&& engine) noexcept {
        return TypedMonitor(S, std::move(engine));
    }

    Semantics semantics() const { return semantics_; }

    // Calls `f` with the engine of the semantics' value type.
    template <typename F>
    decltype(auto) visit(F&& f) {
        return dispatch(*this, std::forward<F>(f));
    }
    template <typename F>
    decltype(auto) visit(F&& f) const {
        return dispatch(*this, std::forward<F>(f));
    }

private:
    template <typename T>
    TypedMonitor(Semantics semantics, MonitorEngine<T>&& engine) noexcept
        : semantics_(semantics), engine_(std::move(engine)) {}

    // make() pairs every semantics with its own engine type, so the
    // alternative is always there.
    template <Semantics S, typename Self, typename F>
    static decltype(auto) call(Self& self, F&& f) {
        return f(*std::get_if<MonitorEngine<SemanticsValue<S>>>(&self.engine_));
    }

    // One call for the two qualitative semantics: f is inlined once per
    // engine type, not once per semantics.
    static_assert(std::is_same_v<SemanticsValue<Semantics::DelayedQualitative>,
                                 SemanticsValue<Semantics::EagerQualitative>>);
    template <typename Self, typename F>
    static decltype(auto) dispatch(Self& self, F&& f) {
        switch (self.semantics_) {
            case Semantics::DelayedQualitative:
            case Semantics::EagerQualitative: return call<Semantics::DelayedQualitative>(self, f);
            case Semantics::DelayedQuantitative: return call<Semantics::DelayedQuantitative>(self, f);
            case Semantics::RobustnessInterval: break;
        }
        return call<Semantics::RobustnessInterval>(self, f);
    }

    Semantics semantics_;
    std::variant<MonitorEngine<bool>, MonitorEngine<double>, MonitorEngine<RobustnessInterval>> engine_;
};

}  // namespace wexla::python
