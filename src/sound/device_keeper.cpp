#include "sound/device_keeper.h"

#include "game/error.h"

namespace sound {

DeviceKeeper::DeviceKeeper(Device& device, std::chrono::milliseconds period) : device_(device)
{
    if (period.count() > 0)
        thread_ = std::thread([this, period] { keep(period); });
}

DeviceKeeper::~DeviceKeeper()
{
    {
        std::lock_guard lock(lock_);
        stopping_ = true;
    }
    settled_.notify_all();
    if (thread_.joinable())
        thread_.join();
    std::lock_guard lock(lock_);
    for (auto& use : waiting_)
        use();
    if (state_ == State::Open)
        device_.close();
}

void DeviceKeeper::keep(std::chrono::milliseconds period)
{
    check();
    std::unique_lock lock(lock_);
    while (!settled_.wait_for(lock, period, [this] { return stopping_; })) {
        lock.unlock();
        check();
        lock.lock();
    }
}

void DeviceKeeper::check()
{
    {
        std::lock_guard lock(lock_);
        if (state_ == State::Open) {
            const std::uint64_t calls = device_.calls();
            quiet_ = calls == calls_ && !device_.paused() ? quiet_ + 1 : 0;
            calls_ = calls;
            if (!device_.gone() && quiet_ < QuietChecks)
                return;
            device_.close();
            failure_ = "No audio device can be opened: the device in use has gone";
        }
        state_ = State::Opening;
    }
    // Without the lock: an open may take its time, and the players do not wait for it.
    std::string failure = device_.open();
    std::vector<std::function<void()>> waiting;
    {
        std::lock_guard lock(lock_);
        if (failure.empty()) {
            device_.opened();
            state_ = State::Open;
            calls_ = device_.calls();
            quiet_ = 0;
        } else {
            state_ = State::Closed;
        }
        failure_ = std::move(failure);
        tried_ = true;
        waiting.swap(waiting_);
        for (auto& use : waiting)
            use();
    }
    settled_.notify_all();
}

void DeviceKeeper::need() const
{
    std::unique_lock lock(lock_);
    settled_.wait(lock, [this] { return tried_ || stopping_; });
    if (state_ != State::Open)
        throw game::GameError(failure_.empty() ? "No audio device can be opened" : failure_);
}

void DeviceKeeper::withDevice(const std::function<void(bool open)>& use)
{
    std::lock_guard lock(lock_);
    use(state_ == State::Open);
}

bool DeviceKeeper::whileOpen(const std::function<void()>& use)
{
    std::lock_guard lock(lock_);
    if (state_ != State::Open)
        return false;
    use();
    return true;
}

void DeviceKeeper::whenSettled(std::function<void()> use)
{
    std::lock_guard lock(lock_);
    if (state_ == State::Opening)
        waiting_.push_back(std::move(use));
    else
        use();
}

} // namespace sound
