#pragma once
#include <cstdint>
#include <memory>

// The framework's random numbers. InRange is virtual so tests can script the draws.
class Random {
public:
    Random();
    virtual ~Random();
    // An integer n with a <= n <= b.
    virtual int InRange(int a, int b);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The present moment.
class Date {
public:
    Date();
    // Seconds since 1970-01-01 00:00:00 UTC (whatever the time zone), with fractions.
    double TotalSeconds() const { return seconds_; }

private:
    double seconds_;
};
