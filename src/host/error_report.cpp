/*
 * Shows failures one message box at a time: report() opens a box or queues the message behind the
 * open one, and the box's finished signal brings up the next. Once the queue is empty, allClosed
 * ends the nested loop in waitUntilClosed().
 */
#include "host/error_report.h"

#include "host/normal_state.h"

#include <QEventLoop>
#include <QMessageBox>

namespace host {

QString reportText(const QString& message)
{
    // Compares character codes: "file7" gains a period, while "Stop!" and "Done." stay as they
    // are.
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

ErrorReporter::ErrorReporter(QString caption, QObject* parent) : QObject(parent), caption_(std::move(caption)) {}

ErrorReporter::~ErrorReporter()
{
    delete box_.data();
}

void ErrorReporter::report(const QString& message)
{
    if (box_) {
        if (message == openMessage_ || queue_.contains(message) || queue_.size() >= QueueLimit)
            return;
        queue_.append(message);
        return;
    }
    openMessage_ = message;
    auto* box = new QMessageBox(QMessageBox::Critical, caption_, reportText(message), QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    keepNormalState(*box);
    connect(box, &QMessageBox::finished, this, [this] {
        // Cleared before showNext(), whose report() call would otherwise queue the message again
        // instead of showing it.
        box_ = nullptr;
        openMessage_.clear();
        showNext();
    });
    box_ = box;
    // A report destroyed by another program is gone as if answered: start-up does not wait
    // for it, nor the windows' input.
    destroyed_.watch(*box, [box = QPointer(box)] {
        if (box)
            box->done(QMessageBox::Ok);
    });
    box->show();
}

void ErrorReporter::showNext()
{
    if (queue_.isEmpty()) {
        emit allClosed();
        return;
    }
    report(queue_.takeFirst());
}

void ErrorReporter::waitUntilClosed()
{
    // With no box open, there may be no allClosed to end the loop.
    if (!box_)
        return;
    QEventLoop loop;
    connect(this, &ErrorReporter::allClosed, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace host
