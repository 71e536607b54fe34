#include "sound/doorbell.h"

#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace sound {

Doorbell::Doorbell() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (fd_ < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
}

Doorbell::~Doorbell()
{
    ::close(fd_);
}

void Doorbell::ring() noexcept
{
    const std::uint64_t one = 1;
    // Fails only when the count would overflow: it is rung already.
    [[maybe_unused]] auto written = ::write(fd_, &one, sizeof one);
}

void Doorbell::answer() noexcept
{
    std::uint64_t count;
    [[maybe_unused]] auto read = ::read(fd_, &count, sizeof count);
}

} // namespace sound
