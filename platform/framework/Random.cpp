/*
 * Backs Random with a Mersenne Twister seeded from eight draws of the system's random device, and
 * gives each new Date the wall-clock time unless clockOverride holds fixed seconds.
 */
#include "framework/Random.h"

#include <chrono>
#include <random>
#include <utility>

#include "framework/Clock.h"

struct Random::Impl {
    Impl() {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        engine.seed(seed);
    }
    std::mt19937 engine;
};

Random::Random() : d(std::make_unique<Impl>()) {}
Random::~Random() = default;

int Random::InRange(int a, int b) {
    // Reversed bounds are swapped, so InRange(5, 2) draws from 2 to 5 just like InRange(2, 5).
    if (a > b) std::swap(a, b);
    return std::uniform_int_distribution<int>(a, b)(d->engine);
}

namespace fwinternal {
std::optional<double>& clockOverride() {
    static std::optional<double> fixed;
    return fixed;
}
}  // namespace fwinternal

Date::Date() {
    if (const auto& fixed = fwinternal::clockOverride()) {
        seconds_ = *fixed;
    } else {
        auto now = std::chrono::system_clock::now().time_since_epoch();
        seconds_ = std::chrono::duration<double>(now).count();
    }
}
