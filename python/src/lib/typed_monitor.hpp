#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/robustness_interval.hpp"
#include "monitor/monitor_choices.hpp"
#include "monitor/monitor_engine.hpp"

namespace wexla::python {

// The semantics a Monitor was made with; it selects the engine's value type.
// The values are fixed.
enum class MonitorTag : std::uint64_t {
    DelayedQualitative = 0,  // bool engine
    EagerQualitative = 1,    // bool engine
    DelayedQuantitative = 2, // f64 engine
    Rosi = 3,                // RobustnessInterval engine
};

// The engine's output value type for each tag.
template <MonitorTag tag>
using EngineValue = std::conditional_t<
    tag == MonitorTag::DelayedQuantitative, double,
    std::conditional_t<tag == MonitorTag::Rosi, RobustnessInterval, bool>>;

constexpr Semantics semantics_of(MonitorTag tag) {
    switch (tag) {
        case MonitorTag::DelayedQualitative: return Semantics::DelayedQualitative;
        case MonitorTag::EagerQualitative: return Semantics::EagerQualitative;
        case MonitorTag::DelayedQuantitative: return Semantics::DelayedQuantitative;
        case MonitorTag::Rosi: return Semantics::RobustnessInterval;
    }
    return Semantics::DelayedQuantitative;
}

// A MonitorEngine tagged with the semantics it was built for. Every
// operation dispatches on the tag: the two qualitative tags share the bool
// engine, so the tag, not the variant's index, is what decides.
class TypedMonitor {
public:
    template <MonitorTag tag>
    static TypedMonitor make(MonitorEngine<EngineValue<tag>>&& engine) noexcept {
        return TypedMonitor(tag, std::move(engine));
    }

    MonitorTag tag() const { return tag_; }

    // Calls `f` with the engine of the tag's value type.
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
    TypedMonitor(MonitorTag tag, MonitorEngine<T>&& engine) noexcept : tag_(tag), engine_(std::move(engine)) {}

    template <typename Self, typename F>
    static decltype(auto) dispatch(Self& self, F&& f) {
        // make() pairs every tag with its own engine type, so the alternative
        // is always there.
        switch (self.tag_) {
            case MonitorTag::DelayedQualitative:
            case MonitorTag::EagerQualitative: return f(*std::get_if<MonitorEngine<bool>>(&self.engine_));
            case MonitorTag::DelayedQuantitative: return f(*std::get_if<MonitorEngine<double>>(&self.engine_));
            case MonitorTag::Rosi: break;
        }
        return f(*std::get_if<MonitorEngine<RobustnessInterval>>(&self.engine_));
    }

    MonitorTag tag_;
    std::variant<MonitorEngine<bool>, MonitorEngine<double>, MonitorEngine<RobustnessInterval>> engine_;
};

}  // namespace wexla::python
