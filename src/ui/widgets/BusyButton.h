#pragma once
// A small filled button that can be busy: while busy it cannot be pressed, its label is hidden and a
// 16 px spinner turns in its centre. Its size stays what it was with the label, so the row does not
// jump.
#include <QPushButton>

namespace kavro {

class BusyIndicator;

class BusyButton : public QPushButton {
    Q_OBJECT
public:
    explicit BusyButton(QWidget* parent = nullptr);

    void setLabel(const QString& label);
    QString label() const { return m_label; }
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    BusyIndicator* spinner() const { return m_spinner; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeSpinner();

    QString m_label;
    bool m_busy = false;
    BusyIndicator* m_spinner;
};

} // namespace kavro
