// What the program asks of the sound module it loads at run time: the two outputs on the
// audio device. The module exports one function of this name and type that makes them.
#pragma once

#include "sound/sound_output.h"

namespace sound {

class Engine {
public:
    virtual ~Engine() = default;
    // Waits until the device is open or has failed (the outputs' loads report which): called
    // on the loading worker, so the loop that takes the outputs does not wait.
    virtual void settle() = 0;
    virtual SoundOutput& effects() = 0;
    virtual SoundOutput& music() = 0;
};

// Gives an engine for the sound files of `folder`, or null with the reason in `why` (at most
// `whySize` bytes with its end).
using MakeEngine = Engine* (*)(const char* folder, char* why, unsigned long whySize);
inline constexpr const char* MakeEngineName = "kvarnbol_sound_engine";
inline constexpr const char* ModuleFile = "kvarnbol-sound.so";

} // namespace sound
