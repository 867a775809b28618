#include "account/widgets/SessionGuardWidget.h"

#include "account/SessionGuard.h"
#include "account/widgets/BusyIndicator.h"

#include <QGridLayout>
#include <QStackedLayout>

namespace kavro {

SessionGuardWidget::SessionGuardWidget(SettingsStore& store, ApiClient& api, RouteReplacer replaceRoute,
    ScreenFactory makeScreen, QWidget* parent)
    : QWidget(parent)
    , m_makeScreen(std::move(makeScreen))
{
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_spinnerPage = new QWidget(this);
    auto* spinnerLayout = new QGridLayout(m_spinnerPage);
    m_spinner = new BusyIndicator(40, m_spinnerPage);
    spinnerLayout->addWidget(m_spinner, 0, 0, Qt::AlignCenter);
    m_stack->addWidget(m_spinnerPage);

    // The guard configures the client before the screen exists, so the screen's first request
    // already carries the token to the stored environment.
    m_guard = new SessionGuard(store, api, std::move(replaceRoute), this);
    connect(m_guard, &SessionGuard::showsScreenChanged, this, &SessionGuardWidget::update);
    update();
}

SessionGuardWidget::~SessionGuardWidget()
{
    // The screen uses services the guard configured; drop it while everything is still whole.
    delete m_screen;
}

bool SessionGuardWidget::isScreenShown() const
{
    return m_screen && m_stack->currentWidget() == m_screen;
}

bool SessionGuardWidget::isSpinnerShown() const
{
    return m_stack->currentWidget() == m_spinnerPage;
}

void SessionGuardWidget::update()
{
    if (!m_guard->showsScreen()) {
        m_stack->setCurrentWidget(m_spinnerPage);
        return;
    }
    if (!m_screen && m_makeScreen) {
        m_screen = m_makeScreen();
        if (m_screen) {
            m_stack->addWidget(m_screen);
        }
    }
    if (m_screen) {
        m_stack->setCurrentWidget(m_screen);
    }
}

} // namespace kavro
