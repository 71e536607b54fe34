// Writes the game's own sound files into the folder given as the only argument, the same
// bytes on every run: "Fire5c.wav" (launch whoosh), "Hit6a.wav" (explosion) and
// "Passport.mid" (a march that loops).
#include "sound_writers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <numbers>
#include <string>
#include <vector>

namespace {

using soundgen::Note;
using soundgen::Track;

constexpr int Rate = 44100; // the mixer's own rate: an effect opens without resampling
constexpr double Tau = 2 * std::numbers::pi;

// A fixed noise source: the files must not change from build to build.
class Noise {
public:
    double next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return double(state_) / 2147483648.0 - 1.0;
    }

private:
    std::uint32_t state_ = 0x6b766e62;
};

// A state-variable filter giving the band-pass and low-pass outputs.
struct Filter {
    double low = 0, band = 0;
    void step(double in, double cutoff, double damping)
    {
        const double f = 2 * std::sin(std::numbers::pi * cutoff / Rate);
        low += f * band;
        const double high = in - low - damping * band;
        band += f * high;
    }
};

// Scales to a fixed peak, below full scale: no clipping whatever the mix gave.
std::vector<double> normalized(std::vector<double> samples, double peak)
{
    double top = 0;
    for (double s : samples)
        top = std::max(top, std::abs(s));
    for (double& s : samples)
        s *= peak / top;
    return samples;
}

std::vector<double> whoosh()
{
    const int n = int(0.9 * Rate);
    std::vector<double> out(std::size_t(n), 0.0);
    Noise noise;
    Filter filter;
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / Rate;
        const double sweep = 350 + 2600 * (1 - std::exp(-t / 0.18)); // the torpedo leaves the tube
        filter.step(noise.next(), sweep, 0.35);
        const double envelope = std::min(t / 0.03, 1.0) * std::exp(-t / 0.28);
        const double thump = std::sin(Tau * 70 * t) * std::exp(-t / 0.06);
        out[std::size_t(i)] = 0.55 * envelope * filter.band + 0.5 * thump;
    }
    return out;
}

std::vector<double> explosion()
{
    const int n = int(1.6 * Rate);
    std::vector<double> out(std::size_t(n), 0.0);
    Noise noise;
    Filter rumble, body;
    double phase = 0;
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / Rate;
        const double white = noise.next();
        rumble.step(white, 120 + 2800 * std::exp(-t / 0.12), 0.9);
        body.step(white, 900 * std::exp(-t / 0.5) + 80, 1.2);
        phase += Tau * (32 + 40 * std::exp(-t / 0.15)) / Rate;
        const double crack = t < 0.025 ? white * (1 - t / 0.025) : 0.0;
        const double boom = std::sin(phase) * std::exp(-t / 0.35);
        out[std::size_t(i)] = std::min(t / 0.004, 1.0) * (0.7 * crack + 0.9 * rumble.low * std::exp(-t / 0.45) +
                                                          0.4 * body.band * std::exp(-t / 0.25) + 0.6 * boom);
    }
    return out;
}

// The march, in B-flat: 2 bars of drums and bass, a tune of 8 bars, a second strain of 8
// and 2 closing bars, at 116 beats a minute: about 40 seconds. It ends with its last chord,
// on the tonic, so that the restart after the loop check's pause sounds like a new verse.
constexpr std::uint32_t Eighth = 240;
constexpr std::uint32_t Bar = 8 * Eighth;
constexpr int Transpose = -2;

enum : std::uint8_t { R = 0, E4 = 64, F4 = 65, G4 = 67, A4 = 69, B4 = 71, C5 = 72, D5 = 74, E5 = 76, F5 = 77, G5 = 79 };

struct Step {
    std::uint8_t key; // R: a rest
    int eighths;
};

// Chord roots (C major scale steps, before transposing) for each of the 20 bars.
constexpr std::uint8_t Roots[20] = {48, 43, 48, 43, 43, 48, 41, 48, 43, 48, 48, 43, 43, 45, 41, 48, 43, 48, 48, 48};
constexpr int ChordKind(std::uint8_t root)
{
    return root == 45 ? 1 : 0;
} // A minor; all others major

Track melody()
{
    const Step tune[] = {
        // A
        {G4, 2},
        {C5, 3},
        {C5, 1},
        {E5, 2},
        {D5, 2},
        {C5, 2},
        {B4, 2},
        {A4, 2},
        {G4, 3},
        {A4, 1},
        {B4, 2},
        {G4, 2},
        {C5, 4},
        {G4, 2},
        {R, 2},
        {A4, 2},
        {F5, 3},
        {E5, 1},
        {D5, 2},
        {C5, 2},
        {B4, 2},
        {A4, 2},
        {G4, 2},
        {E5, 2},
        {D5, 1},
        {C5, 1},
        {B4, 2},
        {D5, 2},
        {C5, 4},
        {C5, 2},
        {R, 2},
        // B
        {E5, 2},
        {E5, 1},
        {F5, 1},
        {G5, 2},
        {E5, 2},
        {F5, 2},
        {D5, 2},
        {B4, 4},
        {D5, 2},
        {D5, 1},
        {E5, 1},
        {F5, 2},
        {D5, 2},
        {E5, 2},
        {C5, 2},
        {A4, 4},
        {A4, 2},
        {B4, 1},
        {C5, 1},
        {D5, 2},
        {E5, 2},
        {F5, 2},
        {E5, 2},
        {D5, 2},
        {C5, 2},
        {B4, 2},
        {G4, 2},
        {A4, 2},
        {B4, 2},
        {C5, 4},
        {G4, 4},
        // closing
        {C5, 2},
        {G4, 2},
        {E4, 2},
        {G4, 2},
        {C5, 4},
        {R, 4},
    };
    Track t{0, 56, {}}; // trumpet
    std::uint32_t tick = 2 * Bar;
    for (const Step& s : tune) {
        const std::uint32_t length = std::uint32_t(s.eighths) * Eighth;
        if (s.key != R) {
            const bool strong = tick % (Bar / 2) == 0;
            t.notes.push_back(
                {tick, length - length / 8, std::uint8_t(s.key + Transpose), std::uint8_t(strong ? 100 : 86)});
        }
        tick += length;
    }
    return t;
}

Track bass()
{
    Track t{2, 58, {}}; // tuba: the root on the first beat, the fifth below on the third
    for (std::uint32_t bar = 0; bar < 20; ++bar) {
        const std::uint8_t root = std::uint8_t(Roots[bar] + Transpose);
        t.notes.push_back({bar * Bar, 2 * Eighth - 40, root, 100});
        if (bar < 19)
            t.notes.push_back({bar * Bar + 4 * Eighth, 2 * Eighth - 40, std::uint8_t(root - 5), 90});
    }
    return t;
}

Track afterbeats()
{
    Track t{1, 60, {}}; // horns on the second and fourth beats
    for (std::uint32_t bar = 2; bar < 19; ++bar) {
        const std::uint8_t root = std::uint8_t(Roots[bar] + Transpose + 12);
        const std::uint8_t third = std::uint8_t(root + (ChordKind(Roots[bar]) ? 3 : 4));
        for (std::uint32_t beat : {1u, 3u})
            for (std::uint8_t key : {third, std::uint8_t(root + 7)})
                t.notes.push_back({bar * Bar + beat * 2 * Eighth, Eighth, key, 64});
    }
    return t;
}

Track drums()
{
    enum : std::uint8_t { Kick = 36, Snare = 38, Crash = 49 };
    Track t{9, -1, {}};
    for (std::uint32_t bar = 0; bar < 20; ++bar) {
        const std::uint32_t at = bar * Bar;
        t.notes.push_back({at, Eighth, Kick, 100});
        if (bar == 19)
            break;
        t.notes.push_back({at + 4 * Eighth, Eighth, Kick, 84});
        t.notes.push_back({at + 2 * Eighth, Eighth, Snare, 80});
        if (bar == 2 || bar == 10)
            t.notes.push_back({at, 4 * Eighth, Crash, 90});
        if (bar == 1 || bar == 9 || bar == 17) { // a roll of sixteenths into the next strain
            for (std::uint32_t i = 0; i < 8; ++i)
                t.notes.push_back({at + 4 * Eighth + i * Eighth / 2, Eighth / 2 - 20, Snare, std::uint8_t(60 + 6 * i)});
        } else {
            t.notes.push_back({at + 6 * Eighth, Eighth, Snare, 80});
        }
    }
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    try {
        const std::filesystem::path folder = argv[1];
        soundgen::writeWave(folder / "Fire5c.wav", Rate, normalized(whoosh(), 0.8));
        soundgen::writeWave(folder / "Hit6a.wav", Rate, normalized(explosion(), 0.9));
        // 116 beats a minute.
        soundgen::writeMidi(folder / "Passport.mid", 480, 517241, {melody(), afterbeats(), bass(), drums()},
                            19 * Bar + 4 * Eighth);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
