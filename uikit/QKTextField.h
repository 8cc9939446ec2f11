#pragma once

#include <QLabel>

namespace rr {

// A label that lets every click through to the views beneath it.
class QKTextField : public QLabel {
    Q_OBJECT
  public:
    explicit QKTextField(QWidget* parent = nullptr);
    explicit QKTextField(const QString& text, QWidget* parent = nullptr);
};

} // namespace rr
