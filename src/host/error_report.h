// Error reports: a stop-icon message box per failure, at most one on screen at a time.
#pragma once

#include "host/destroyed_windows.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace host {

// A "." is added when the message's last character has a code above that of ".".
QString reportText(const QString& message);

class ErrorReporter : public QObject {
    Q_OBJECT
public:
    static constexpr int QueueLimit = 8;

    explicit ErrorReporter(QString caption, QObject* parent = nullptr);
    ~ErrorReporter() override;

    // Shows the report without blocking; timers keep ticking. A message equal to the
    // open report's is dropped; others wait their turn in a short bounded queue.
    void report(const QString& message);
    // Serves events until no report is open or waiting (start-up waits for OK here).
    void waitUntilClosed();

    bool isOpen() const { return box_ != nullptr; }
    QString openMessage() const { return openMessage_; }
    qsizetype waiting() const { return queue_.size(); }
    QMessageBox* openBox() const { return box_; }

signals:
    void allClosed();

private:
    void showNext();

    QString caption_;
    QPointer<QMessageBox> box_;
    QString openMessage_;
    QStringList queue_;
    DestroyedWindows destroyed_;
};

} // namespace host
