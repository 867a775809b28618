#pragma once
// The settings dialog's `about` page ("关于"): the program's and the system's versions, checking for
// and installing an update, and the hidden switch of "debug" (six clicks on the heading row).
//
// Every visit (the page shown, not restored from a minimised window) starts afresh: both versions are
// asked for at once, no check runs by itself, the version row offers "检查更新", and the heading click
// count is 0. Answers that arrive after the page was left are dropped (requests are tied to the visit).
// Outcomes reach the user only as the fixed toasts; the service's error texts are not shown.
#include "ui/UiSettings.h"

#include <QWidget>
#include <memory>

class QLabel;

namespace kavro {

class BusyButton;
class SettingsStore;
class SystemVersion;
class ToastQueue;
class UpdateService;

class AboutPage : public QWidget {
    Q_OBJECT
public:
    AboutPage(UpdateService& updates, SystemVersion& versions, SettingsStore& store, ToastQueue& toasts,
        QWidget* parent = nullptr);
    ~AboutPage() override;

    QWidget* headingRow() const { return m_headingRow; }
    QLabel* versionLabel() const { return m_versionLabel; }
    QLabel* latestLabel() const { return m_latestLabel; }
    QLabel* systemLabel() const { return m_systemLabel; }
    BusyButton* updateButton() const { return m_button; }
    int headingClicks() const { return m_headingClicks; }

    // A click on the heading row: every sixth switches "debug".
    void clickHeading();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startVisit();
    void endVisit();
    void pressButton();
    void checkForUpdate();
    void installUpdate();
    void installFailed();
    void refresh();

    UpdateService& m_updates;
    SystemVersion& m_versions;
    SettingsStore& m_store;
    ToastQueue& m_toasts;

    QWidget* m_headingRow;
    QLabel* m_versionLabel;
    QLabel* m_latestLabel;
    QLabel* m_systemLabel;
    BusyButton* m_button;

    // Page state of the current visit.
    std::unique_ptr<QObject> m_visit; // context of this visit's requests
    QString m_appVersion;
    QString m_systemVersion;
    QString m_latestVersion;
    bool m_checking = false;
    bool m_installing = false;
    int m_headingClicks = 0;
};

} // namespace kavro
