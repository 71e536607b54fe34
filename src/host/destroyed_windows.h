// Top-level windows that another program destroys (`xdotool windowclose`, a session tool):
// Qt cannot show such a window again, so the game takes it as closed from its frame.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

namespace host {

class DestroyedWindows final : public QAbstractNativeEventFilter {
public:
    DestroyedWindows();
    ~DestroyedWindows() override;
    DestroyedWindows(const DestroyedWindows&) = delete;
    DestroyedWindows& operator=(const DestroyedWindows&) = delete;

    // `closed` runs on the event loop once the window's native window is destroyed by others.
    void watch(QWidget& window, std::function<void()> closed);

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

private:
    struct Watched {
        QPointer<QWidget> window;
        std::function<void()> closed;
    };
    std::vector<Watched> watched_;
};

} // namespace host
