// The game's own keys go to it at once while a screen reader runs. Qt's accessibility
// bridge holds every key until the accessibility registry has answered whether a screen
// reader takes it (up to 100 ms, more when the reader is busy), which makes a timed game
// late. The keys the game plays with are handed on at once and not held; every other key
// (a screen reader's own commands among them) still goes through the registry.
#pragma once

#include <QObject>

class QKeyEvent;

namespace host {

class UnheldKeys final : public QObject {
public:
    explicit UnheldKeys(QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool delivering_ = false;
};

// Whether the game plays with this key: 4 and 6, Enter, Space, Tab and the arrows, with
// no Ctrl or Meta held.
bool gameKey(const QKeyEvent& key);

} // namespace host
