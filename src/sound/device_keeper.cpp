/*
 * Opens the audio device, on a thread of its own unless the period is zero, and looks at it again
 * each period: a lost device is closed, and while none is open a new open is tried. The open runs
 * without lock_, so callers are not held up by it; callbacks run under lock_. A callback must
 * therefore not call the keeper again, as the mutex is not recursive. OpenEnd settles whether a
 * late open or the destructor came first.
 */
#include "sound/device_keeper.h"

#include "game/error.h"

namespace sound {

DeviceKeeper::DeviceKeeper(Device& device, std::chrono::milliseconds period, std::chrono::milliseconds answerWithin)
    : device_(device), answerWithin_(answerWithin)
{
    if (period.count() > 0)
        thread_ = std::thread([this, period] { keep(period); });
}

DeviceKeeper::~DeviceKeeper()
{
    std::unique_lock lock(lock_);
    stopping_ = true;
    settled_.notify_all();
    if (thread_.joinable() &&
        !settled_.wait_until(lock, openSince_ + answerWithin_, [this] { return state_ != State::Opening; })) {
        std::lock_guard end(openEnd_->lock);
        // The open may have returned since the wait ran out: then the thread goes on to use the
        // keeper and is joined, not left.
        if (!openEnd_->back) {
            // The open may never end. What it holds and what waits for it stay as they are.
            openEnd_->abandoned = true;
            thread_.detach();
            return;
        }
    }
    // The thread needs lock_ to finish, so joining it with the lock held would never end.
    lock.unlock();
    if (thread_.joinable())
        thread_.join();
    lock.lock();
    for (auto& use : waiting_)
        use();
    if (state_ == State::Open)
        device_.close();
}

void DeviceKeeper::keep(std::chrono::milliseconds period)
{
    if (!look())
        return;
    std::unique_lock lock(lock_);
    while (!settled_.wait_for(lock, period, [this] { return stopping_; })) {
        lock.unlock();
        if (!look())
            return;
        lock.lock();
    }
}

bool DeviceKeeper::look()
{
    {
        std::lock_guard lock(lock_);
        if (state_ == State::Open) {
            const std::uint64_t calls = device_.calls();
            // With counts of 500, 500 and 500 `quiet_` goes to 1 and then 2, which is QuietChecks:
            // lost. A new call or a pause sets it back to 0.
            quiet_ = calls == calls_ && !device_.paused() ? quiet_ + 1 : 0;
            calls_ = calls;
            if (!device_.gone() && quiet_ < QuietChecks)
                return true;
            device_.close();
            failure_ = "No audio device can be opened: the device in use has gone";
        }
        state_ = State::Opening;
        openSince_ = std::chrono::steady_clock::now();
        std::lock_guard opening(openEnd_->lock);
        openEnd_->back = false;
    }
    // Held in a local, as the keeper may be destroyed before open() returns.
    const std::shared_ptr<OpenEnd> end = openEnd_;
    // Without the lock: an open may take its time, and the players do not wait for it.
    std::string failure = device_.open();
    {
        std::lock_guard lock(end->lock);
        if (end->abandoned)
            return false;
        end->back = true;
    }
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
        // What waited runs after a failed open too: it waited for the end of the open, not for a
        // device.
        waiting.swap(waiting_);
        for (auto& use : waiting)
            use();
    }
    settled_.notify_all();
    return true;
}

void DeviceKeeper::need() const
{
    std::unique_lock lock(lock_);
    // Only the first open is waited for: tried_ stays true, so during a later one this throws at
    // once.
    if (!settled_.wait_until(lock, openSince_ + answerWithin_, [this] { return tried_ || stopping_; }))
        throw game::GameError("No audio device can be opened: the sound server does not answer");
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
