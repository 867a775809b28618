#pragma once
// The settings dialog of the main window: a modal card over a dimmed backdrop with a 200 px navigation
// column and one page at a time. open(page) slides it in from the bottom edge (225 ms), closing slides
// it out downward (195 ms); the close button and a click on the backdrop close it, Escape does not.
//
// Pages, in the order of the column: "profile" (个人中心), "basic" (设置), "hotkeys" (快捷键),
// "about" (关于), "debug" (调试, listed only while "debug" is true, following the entry live). Each page
// is built by its factory when it is shown and destroyed when it is left, so a page's own state (the
// preview mark, the debug page's choice, an open recorder) is lost on leaving it. A page without a
// factory is an empty page.
//
// State (open, page) starts closed on "basic"; closing returns the page to "basic". Size: the host's
// width minus 64 px, at most 900 px; 90% of its height, at most the height minus 64 px; centred.
#include "host/Palette.h"
#include "host/widgets/ModalOverlay.h"

#include <QPointer>
#include <functional>
#include <map>
#include <memory>

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace kavro {

class Clock;
class SettingsStore;
class Timer;

class SettingsDialog : public ModalOverlay {
    Q_OBJECT
public:
    using PageFactory = std::function<QWidget*(QWidget* parent)>;
    using PageFactories = std::map<QString, PageFactory>;

    static constexpr int kOpenMs = 225;
    static constexpr int kCloseMs = 195;

    // Covers `host` (the main layout); `store` is the view's settings, `clock` its clock.
    SettingsDialog(SettingsStore& store, Clock& clock, PageFactories pages, QWidget* host);
    ~SettingsDialog() override;

    // The page names in the order of the navigation column.
    static QStringList pageNames();
    static QString entryLabel(const QString& page);

    // Opens the dialog on `page` (an unknown name opens "basic").
    void open(const QString& page);
    // Closes it: open := false, page := "basic"; the card slides out.
    void closeDialog();
    // Makes `page` current inside the open dialog (the navigation column's click).
    void showPage(const QString& page);

    bool isOpen() const { return m_open; }
    const QString& page() const { return m_page; }
    // The shown page's widget (null while closed).
    QWidget* pageWidget() const { return m_pageWidget; }
    // The labels of the listed entries, in order, and the current one.
    QStringList entryLabels() const;
    QString currentEntryLabel() const;
    QPushButton* entryButton(const QString& page) const;
    QToolButton* closeButton() const { return m_close; }
    QScrollArea* pageArea() const { return m_area; }
    // The card's place when fully open, for a host of `size`.
    static QRect cardRect(const QSize& size);
    // True while the card slides in or out.
    bool isAnimating() const;

    void setColorScheme(ColorScheme scheme);

private:
    void buildPage();
    void updateEntries();
    void applyStyles();
    void placeCard();
    void startSlide(bool in);
    void slideStep();

    SettingsStore& m_store;
    Clock& m_clock;
    PageFactories m_factories;
    ColorScheme m_scheme = ColorScheme::Light;
    bool m_open = false;
    QString m_page;
    bool m_debugListed = false;

    QWidget* m_cardWidget;
    QWidget* m_nav;
    QLabel* m_heading;
    std::map<QString, QPushButton*> m_entries;
    QScrollArea* m_area;
    QToolButton* m_close;
    QPointer<QWidget> m_pageWidget;

    std::unique_ptr<Timer> m_slideTimer;
    bool m_slidingIn = false;
    bool m_animating = false;
    qint64 m_slideStart = 0;
};

} // namespace kavro
