#pragma once
// A switch for a truth-valued setting: a rounded track with a round thumb, the primary colour when on.
// It is a checkable button, so clicks, the space key and toggled() work as for any button.
#include <QAbstractButton>

namespace kavro {

class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kavro
