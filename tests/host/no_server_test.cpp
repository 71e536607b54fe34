// With no sound server and no sound card, the report says so, and the sound card's library
// writes nothing of its own to the player's terminal. Run with SDL free to choose its back-end
// and every server's address pointing nowhere.
#include "game/error.h"
#include "sound/device.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace {

// What the process writes to stderr while `run` runs.
template <class F> std::string stderrOf(F run)
{
    std::fflush(stderr);
    const int saved = dup(2);
    std::FILE* file = std::tmpfile();
    dup2(fileno(file), 2);
    run();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::rewind(file);
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;)
        text += char(c);
    std::fclose(file);
    return text;
}

TEST(NoServer, TheReportNamesTheMissingServerBesideSdlsOwnWords)
{
    std::string failure;
    const std::string noise = stderrOf([&] {
        sound::SdlAudio audio(".", std::vector<std::filesystem::path>{});
        try {
            audio.need();
        } catch (const game::GameError& e) {
            failure = e.what();
        }
    });
    if (failure.empty())
        GTEST_SKIP() << "a sound card of this machine opens with no server";
    const std::string start = "No audio device can be opened: no sound server answers (PulseAudio, or PipeWire "
                              "through pipewire-pulse); ";
    ASSERT_EQ(failure.substr(0, start.size()), start) << failure;
    EXPECT_GT(failure.size(), start.size()) << "SDL's own error is missing";
    EXPECT_EQ(failure.find('\n'), std::string::npos) << "not one line: " << failure;
    EXPECT_EQ(noise.find("ALSA lib"), std::string::npos) << noise;
}

} // namespace
