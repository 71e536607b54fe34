// The game as the program composes it, with the real SDL sound players over a folder of
// small valid sound files, on the offscreen platform. Its cues fire where the game fires
// them: the music at creation, the launch at a click, the hit at a surface tick.
#pragma once

#include "game/game.h"
#include "host/game_windows.h"
#include "host/sound_delivery.h"
#include "malformed_sounds.h"
#include "sound/players.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>

namespace testing_support {

struct SdlGame {
    QTemporaryDir tmp;
    std::filesystem::path folder{tmp.path().toStdString()};
    sound::SdlPlayers sound{folder, sound::defaultSoundFonts()};
    host::SoundDelivery delivery{sound};
    host::GameWindows windows{"Kvarnbol", sound.effects, sound.music};
    host::QtHost& host = windows.host;
    game::Game& game = windows.game;
    game::TMainForm& m = game.scene.main;
    int effectEnds = 0;

    SdlGame()
    {
        restoreSounds();
        sound.notifyTo([this](game::PlayerId id) {
            effectEnds += id == game::PlayerId::MediaPlayer1;
            host.notify(id);
        });
        m.MainForm.Visible = true;
        host.sync();
        // The music starts as at the game's creation and is rendered: the soundfont's load, on
        // a worker of its own, is over and its memory given back before a test weighs the heap.
        cue("Passport.mid");
        if (auto* tune = sound.musicOutput.tune())
            tune->waitUntilRendered();
    }

    // The three sound files, valid and short.
    void restoreSounds()
    {
        for (const char* name : {"Fire5c.wav", "Hit6a.wav", "Passport.mid"})
            std::filesystem::remove_all(folder / name);
        writeFile(folder / "Fire5c.wav", validWave(150));
        writeFile(folder / "Hit6a.wav", validWave(150));
        writeFile(folder / "Passport.mid", validMidi());
    }

    // Runs the cue that opens `name`, as the game runs it.
    void cue(const std::string& name)
    {
        if (name == "Passport.mid") {
            host.run([&] { m.MainForm.on.OnCreate(game); });
        } else if (name == "Fire5c.wav") {
            m.Timer1.Enabled = false;
            m.Button3.Enabled = true;
            host.sync();
            QTest::mouseClick(host.mainView().widget(m.Button3), Qt::LeftButton);
        } else { // a surface hit: the head inside the ship's box
            game.scene.torpedo.TorpedoX = m.Image1.Left + 25;
            game.scene.torpedo.TorpedoY = 187;
            host.run([&] { game::Timer2Timer(game); });
            game.scene.torpedo.TorpedoY = 0;
        }
    }

    // Answers the open report, if any, and lets its box go.
    void closeReport()
    {
        if (auto* box = host.reporter().openBox())
            box->button(QMessageBox::Ok)->click();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

} // namespace testing_support
