#include "host/normal_state.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace host {
namespace {

// A compositor that maximises a window expects the window's next frames at the maximised
// size and ends the connection on any other (weston: "does not match the configured
// maximized state"), so a fixed size cannot refuse it: the program would be killed. Instead
// the size limits are lifted the moment the title bar asks, the maximised size is obeyed,
// the window asks to be unmaximised, and its limits come back once it is its own size again.
class NormalState final : public QObject {
public:
    explicit NormalState(QWidget& window) : QObject(&window), window_(window) { window.installEventFilter(this); }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if ((event->type() == QEvent::Show || event->type() == QEvent::Resize) && !lifted_ && !window_.isMaximized())
            normalSize_ = window_.size();
        if (event->type() == QEvent::Show && !handle_)
            watch();
        else if (event->type() == QEvent::Resize && lifted_)
            restoreLimits();
        else if (event->type() == QEvent::WindowStateChange && lifted_ && !window_.isMaximized() &&
                 window_.size() != normalSize_)
            // Unmaximised by the compositor, yet Qt kept the maximised size (seen on a busy
            // machine): the window takes its own size itself.
            window_.resize(normalSize_);
        return false;
    }

private:
    void watch()
    {
        handle_ = window_.windowHandle();
        if (!handle_)
            return;
        connect(handle_, &QWindow::windowStateChanged, this, [this](Qt::WindowState state) {
            if (state == Qt::WindowMinimized)
                QTimer::singleShot(0, this, [this] { bringBack(); });
            if (state != Qt::WindowMaximized)
                return;
            if (!lifted_) {
                handle_->setMinimumSize(QSize(0, 0));
                handle_->setMaximumSize(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
                lifted_ = true;
            }
            // Queued: the title bar's request and the compositor's answer both arrive in the
            // middle of Qt's own handling, which the undo must not overtake.
            QTimer::singleShot(0, this, [this] {
                if (handle_ && (handle_->windowStates() & Qt::WindowMaximized))
                    handle_->setWindowStates(handle_->windowStates() & ~Qt::WindowMaximized);
            });
        });
    }

    // A minimised window has no way back on a desktop without a task bar (weston), and
    // Wayland has no request to unminimise: the window is mapped afresh.
    void bringBack()
    {
        if (!handle_ || !window_.isVisible())
            return;
        window_.hide();
        handle_->setWindowStates(handle_->windowStates() & ~Qt::WindowMinimized);
        window_.show();
    }

    void restoreLimits()
    {
        const QSize size = window_.size();
        const QSize min = window_.minimumSize();
        const QSize max = window_.maximumSize();
        if (!handle_ || (handle_->windowStates() & Qt::WindowMaximized) || size.width() < min.width() ||
            size.height() < min.height() || size.width() > max.width() || size.height() > max.height())
            return;
        handle_->setMinimumSize(min);
        handle_->setMaximumSize(max);
        lifted_ = false;
    }

    QWidget& window_;
    QPointer<QWindow> handle_;
    bool lifted_ = false;
    QSize normalSize_; // the size when last not maximised
};

} // namespace

void keepNormalState(QWidget& window)
{
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        new NormalState(window);
}

} // namespace host
