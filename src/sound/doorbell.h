// How the sound's threads wake the host's loop: an eventfd made in advance. A ring is one
// write, so the audio thread allocates nothing, takes no lock and cannot throw for it.
#pragma once

namespace sound {

class Doorbell {
public:
    // Throws std::system_error when the system has no descriptor to give.
    Doorbell();
    ~Doorbell();
    Doorbell(const Doorbell&) = delete;
    Doorbell& operator=(const Doorbell&) = delete;

    void ring() noexcept;   // any thread
    void answer() noexcept; // the host's loop: quiet until the next ring
    // Readable while a ring waits for its answer.
    int fd() const { return fd_; }

private:
    int fd_;
};

} // namespace sound
