// The floor of the memory figures: a bare Qt 6 window of the game's size with an SDL_mixer
// device open at the game's format, playing nothing, until it is ended.
#include <QApplication>
#include <QWidget>
#include <SDL.h>
#include <SDL_mixer.h>
#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 || Mix_OpenAudioDevice(44100, AUDIO_S16SYS, 2, 1024, nullptr, 0) != 0) {
        std::fprintf(stderr, "audio_floor: no audio device: %s\n", SDL_GetError());
        return 1;
    }
    QWidget window;
    window.setWindowTitle(QStringLiteral("Audio floor"));
    window.resize(597, 428);
    window.show();
    const int status = QApplication::exec();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return status;
}
