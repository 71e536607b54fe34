// An edit field in the classic look: white, inside a sunken 3-D edge, whatever the
// desktop's style draws for a line edit.
#pragma once

#include <QLineEdit>

namespace host {

class EditField : public QLineEdit {
    Q_OBJECT
public:
    explicit EditField(QWidget* parent);

    // Width of the sunken edge on each side.
    static constexpr int Edge = 2;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace host
