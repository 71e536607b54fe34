// Keeps the audio device open for the whole run: a sound server that restarts, a headset
// unplugged or a Bluetooth switch takes the device away, and the game finds a new one.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sound {

class DeviceKeeper {
public:
    // The device kept. Called on the keeper's thread only (open without its lock held, the
    // others with it), never on the audio thread.
    class Device {
    public:
        virtual ~Device() = default;
        // Opens the default device; gives the report's text when none can be had ("No audio
        // device can be opened: ..."), or nothing.
        virtual std::string open() = 0;
        // Once an open has succeeded, before anyone else may use the device: what the open
        // device needs that closing took away.
        virtual void opened() {}
        virtual void close() = 0;
        // Whether the back-end says the open device is gone.
        virtual bool gone() = 0;
        // Grows while the device asks for sound: a back-end that loses its server without a
        // word (SDL's PipeWire one) just stops asking.
        virtual std::uint64_t calls() = 0;
        // Whether the device is held paused: it then asks for nothing by choice, and is not
        // lost for that.
        virtual bool paused() { return false; }
    };

    // A device quiet while not paused for this many checks in a row is taken as lost: the
    // audio thread may miss one on a loaded machine, never a whole second more.
    static constexpr int QuietChecks = 2;
    static constexpr std::chrono::milliseconds Period{1000};
    // An open that has not ended by then has failed for those who wait for it: SDL's
    // PipeWire back-end waits for ever on a server that goes away while it connects.
    static constexpr std::chrono::milliseconds AnswerWithin{10000};

    // Opens the device on a thread of its own and then checks it every `period`; with a zero
    // period, no thread: the owner calls check() itself (the tests).
    explicit DeviceKeeper(Device& device, std::chrono::milliseconds period = Period,
                          std::chrono::milliseconds answerWithin = AnswerWithin);
    // Ends the thread and closes the device. An open past `answerWithin` is left to itself,
    // its thread detached: the program can still end.
    ~DeviceKeeper();
    DeviceKeeper(const DeviceKeeper&) = delete;
    DeviceKeeper& operator=(const DeviceKeeper&) = delete;

    // Waits for the first open, then throws game::GameError with its text while no device is
    // open.
    void need() const;
    // Runs `use` with whether the device is open, which stays so meanwhile: no close, and no
    // open ends. Never waits for an open, only for a look at the device or a close.
    void withDevice(const std::function<void(bool open)>& use);
    // Runs `use` only while the device is open; gives whether it ran.
    bool whileOpen(const std::function<void()>& use);
    // Runs `use` now unless an open is under way, else once it has ended: for what must not
    // meet the device's library half-opened (freeing a sound it may hold).
    void whenSettled(std::function<void()> use);

    // One look at the device: one that is gone is closed, and while none is open the default
    // one is tried again.
    void check() { look(); }

private:
    enum class State { Closed, Opening, Open };
    void keep(std::chrono::milliseconds period);
    // False when the keeper was destroyed during the open: then nothing of it may be touched.
    bool look();

    Device& device_;
    const std::chrono::milliseconds answerWithin_;
    std::chrono::steady_clock::time_point openSince_ = std::chrono::steady_clock::now();
    // Between an open that returns and a destructor that gives up on it: shared, as the
    // thread may come back after the keeper is gone.
    struct OpenEnd {
        std::mutex lock;
        bool back = false;      // the open under way has returned
        bool abandoned = false; // the destructor gave up on it
    };
    std::shared_ptr<OpenEnd> openEnd_ = std::make_shared<OpenEnd>();
    mutable std::mutex lock_;
    mutable std::condition_variable settled_;
    State state_ = State::Closed;
    bool tried_ = false; // the first open has ended
    bool stopping_ = false;
    std::string failure_;
    std::uint64_t calls_ = 0;
    int quiet_ = 0;
    std::vector<std::function<void()>> waiting_; // for the end of the open under way
    std::thread thread_;
};

} // namespace sound
