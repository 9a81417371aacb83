#pragma once
// Server time, which test mode may shift forward to make tokens expire.
#include <atomic>
#include <chrono>
#include <cstdint>

namespace tcloud {

class Clock {
public:
    int64_t nowMs() const {
        using namespace std::chrono;
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() + offsetMs_.load();
    }
    int64_t nowSeconds() const { return nowMs() / 1000; }
    void setOffsetMs(int64_t offset) { offsetMs_ = offset; }
    int64_t offsetMs() const { return offsetMs_.load(); }

private:
    std::atomic<int64_t> offsetMs_{0};
};

} // namespace tcloud
