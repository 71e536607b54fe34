// The audio device kept through its losses: a device stand-in that the test takes away,
// silences and gives back, one check at a time, and once on the keeper's own thread.
#include "game/error.h"
#include "sound/device_keeper.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

using sound::DeviceKeeper;
using namespace std::chrono_literals;

const std::string NoServer = "No audio device can be opened: no sound server answers";

class FakeDevice final : public DeviceKeeper::Device {
public:
    std::string open() override
    {
        ++opens;
        if (!available)
            return NoServer;
        isOpen = true;
        gone_ = false;
        return {};
    }
    void close() override
    {
        EXPECT_TRUE(isOpen) << "closed a device that was not open";
        isOpen = false;
    }
    bool gone() override { return gone_; }
    bool paused() override { return held; }
    std::uint64_t calls() override
    {
        if (alive && isOpen)
            ++calls_;
        return calls_;
    }

    // The server goes: an open device is gone, and no open succeeds.
    void serverStops()
    {
        available = false;
        gone_ = isOpen.load();
    }
    void play() { ++calls_; } // the device asked for sound

    std::atomic<bool> available{true};
    std::atomic<bool> isOpen{false};
    std::atomic<bool> gone_{false};
    std::atomic<std::uint64_t> calls_{0};
    std::atomic<int> opens{0};
    bool alive = false; // an open device asks for sound between any two looks
    bool held = false;  // paused by its owner
};

// A device whose open waits until the test lets it go.
class HeldDevice final : public DeviceKeeper::Device {
public:
    std::string open() override
    {
        entered = true;
        while (!release)
            std::this_thread::sleep_for(1ms);
        back = true; // last: the keeper's thread touches nothing of it from here
        return {};
    }
    void close() override
    {
        if (!mayClose)
            ADD_FAILURE() << "closed a device that never opened";
    }
    bool gone() override { return false; }
    std::uint64_t calls() override { return 0; }
    std::atomic<bool> entered{false}, release{false}, back{false};
    bool mayClose = true;
};

std::string failure(const DeviceKeeper& keeper)
{
    try {
        keeper.need();
    } catch (const game::GameError& e) {
        return e.what();
    }
    return {};
}

TEST(DeviceKeeper, ReopensADeviceThatIsGoneOnceTheServerIsBack)
{
    FakeDevice device;
    DeviceKeeper keeper(device, 0ms);
    keeper.check();
    ASSERT_EQ(failure(keeper), "");
    EXPECT_TRUE(keeper.whileOpen([] {}));

    device.serverStops();
    keeper.check(); // closes the lost device and tries at once
    EXPECT_FALSE(device.isOpen);
    EXPECT_EQ(device.opens, 2);
    EXPECT_EQ(failure(keeper), NoServer) << "a sound due meanwhile reports as at start-up";
    bool ran = false;
    EXPECT_FALSE(keeper.whileOpen([&] { ran = true; }));
    EXPECT_FALSE(ran) << "the mixer was used with no device";

    keeper.check(); // once a check while the server is down
    EXPECT_EQ(device.opens, 3);
    device.available = true;
    keeper.check();
    EXPECT_TRUE(device.isOpen);
    EXPECT_EQ(failure(keeper), "");
    EXPECT_TRUE(keeper.whileOpen([] {}));
}

TEST(DeviceKeeper, TriesAgainWhenThereWasNoDeviceAtStart)
{
    FakeDevice device;
    device.available = false;
    DeviceKeeper keeper(device, 0ms);
    keeper.check();
    EXPECT_EQ(failure(keeper), NoServer);
    device.available = true;
    keeper.check();
    EXPECT_EQ(failure(keeper), "");
}

TEST(DeviceKeeper, ADeviceThatStopsAskingForSoundIsLost)
{
    FakeDevice device;
    DeviceKeeper keeper(device, 0ms);
    keeper.check();
    // Asking all along, or missing a single check: kept.
    for (int i = 0; i < 5; ++i) {
        device.play();
        keeper.check();
    }
    keeper.check();
    device.play();
    keeper.check();
    EXPECT_EQ(device.opens, 1);
    // Paused by its owner: asks for nothing, and is not lost for that, however long.
    device.held = true;
    for (int i = 0; i < 3 * DeviceKeeper::QuietChecks; ++i)
        keeper.check();
    EXPECT_EQ(device.opens, 1) << "a paused device was taken as lost";
    device.held = false;
    // Quiet for the checks in a row that a loaded machine never takes: opened anew.
    for (int i = 0; i < DeviceKeeper::QuietChecks; ++i)
        keeper.check();
    EXPECT_EQ(device.opens, 2);
    EXPECT_TRUE(device.isOpen);
}

TEST(DeviceKeeper, WhatMustNotMeetAnOpenWaitsForItsEnd)
{
    HeldDevice device; // held half-way, on the keeper's own check
    DeviceKeeper keeper(device, 0ms);
    std::thread opener([&] { keeper.check(); });
    while (!device.entered)
        std::this_thread::yield();
    std::atomic<bool> freed{false};
    keeper.whenSettled([&] { freed = true; });
    EXPECT_FALSE(freed) << "ran while the device was being opened";
    EXPECT_FALSE(keeper.whileOpen([] {}));
    device.release = true;
    opener.join();
    EXPECT_TRUE(freed);
    keeper.whenSettled([&] { freed = false; });
    EXPECT_FALSE(freed) << "did not run at once with no open under way";
}

TEST(DeviceKeeper, ItsThreadFindsTheDeviceBackWithNoOneAsking)
{
    FakeDevice device;
    device.alive = true;
    DeviceKeeper keeper(device, 10ms);
    ASSERT_EQ(failure(keeper), "");
    device.serverStops();
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (device.opens < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    ASSERT_GE(device.opens, 3) << "no retries while the server was down";
    EXPECT_FALSE(device.isOpen);
    device.available = true;
    while (!device.isOpen && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(device.isOpen) << "not reopened within a minute of the server's return";
    EXPECT_EQ(failure(keeper), "");
}

TEST(DeviceKeeper, AnOpenThatNeverEndsFailsItsUsersAndLetsTheProgramEnd)
{
    HeldDevice device; // as a back-end waits on a server gone during its open
    device.mayClose = false;
    // Should the keeper wait for the open after all, the open is let go after a minute.
    std::atomic<bool> left{false}, waited{false};
    std::thread watchdog([&] {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!left && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        if (!left) {
            waited = true;
            device.release = true;
        }
    });
    {
        DeviceKeeper keeper(device, 1h, 50ms);
        EXPECT_EQ(failure(keeper), "No audio device can be opened: the sound server does not answer");
        EXPECT_TRUE(device.entered);
        EXPECT_FALSE(keeper.whileOpen([] {}));
    } // returns with the open still under way
    left = true;
    watchdog.join();
    ASSERT_FALSE(waited) << "a use or the keeper's end waited for an open that never ends";
    EXPECT_FALSE(device.back);
    device.release = true;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!device.back && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(device.back) << "the open did not return within a minute of its release";
}

} // namespace
