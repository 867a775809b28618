#include "account/widgets/AccountRoutes.h"

#include "account/SessionExpiry.h"
#include "account/widgets/LoginNotices.h"
#include "account/widgets/LoginScreen.h"
#include "account/widgets/PersonalCenterPage.h"
#include "account/widgets/SessionGuardWidget.h"
#include "host/NetworkStatus.h"
#include "host/widgets/InterfaceRoot.h"
#include "host/widgets/RouteTable.h"
#include "host/widgets/WindowView.h"

#include <memory>

namespace kavro {

namespace {

ApiClient& apiOf(WindowView& view)
{
    return view.service<ApiClient>();
}

// Set once a view has asked to be restarted. It is replaced by a fresh view as soon as control returns
// to the event loop, and the fresh view's guard decides where the window goes; the old view moving to
// the login screen first (as a sign-out made it do) only built a screen nobody saw, which fetched a QR
// code of its own.
struct RestartPending {
    bool pending = false;
};

RouteTable::Factory guarded(RouteTable::Factory inner)
{
    return [inner](WindowView& view) -> QWidget* {
        WindowView* v = &view;
        return new SessionGuardWidget(
            view.settings(), apiOf(view),
            [v](const QString& route) {
                if (const auto* restart = v->find<RestartPending>(); restart && restart->pending) {
                    return;
                }
                v->replace(route);
            },
            [inner, v]() { return inner(*v); });
    };
}

} // namespace

void installAccount(InterfaceRoot& root, RouteTable& routes, AccountSetup setup)
{
    auto shared = std::make_shared<AccountSetup>(std::move(setup));
    root.addViewHook([shared](WindowView& view) {
        if (!view.find<RestartPending>()) {
            auto& restart = view.attach(std::make_unique<RestartPending>());
            QObject::connect(
                &view, &WindowView::restartRequested, &view, [&restart] { restart.pending = true; });
        }
        if (!view.find<ApiClient>()) {
            auto& api = view.attach(std::make_unique<ApiClient>(shared->servers, shared->log));
            // A server on this machine is reachable whatever the system says about its network.
            view.attach(std::make_unique<ServerNetworkStatus>(
                shared->network, [&api] { return api.targetsLoopback(); }));
            WindowView* v = &view;
            view.attach(std::make_unique<SessionExpiry>(
                view.settings(), api, [v](const QString& text) { v->showToast(text, ToastStyle::Error); }));
        }
    });

    routes.add(QStringLiteral("/login"), [shared](WindowView& view) -> QWidget* {
        WindowView* v = &view;
        LoginContext context;
        context.store = &view.settings();
        context.api = &apiOf(view);
        context.clock = &view.clock();
        context.log = shared->log;
        // The login screen ends by going "home". In the prompter window, signed in again from the main
        // window, home is the prompter view it was opened with, not the main layout.
        context.replaceRoute = [v](const QString& route) {
            const bool backToOpening
                = route == QLatin1String("/") && v->openingRoute() != QLatin1String("/login");
            v->replace(backToOpening ? v->openingRoute() : route);
        };
        context.notify = [v](const LoginNotice& notice) {
            v->showToast(loginNoticeText(notice), notice.success() ? ToastStyle::Success : ToastStyle::Error);
        };
        context.network = view.find<ServerNetworkStatus>();
        return new LoginScreen(context);
    });

    routes.wrap(QStringLiteral("/"), guarded);
    routes.wrap(QStringLiteral("/notes/detail"), guarded);
}

QWidget* makePersonalCenterPage(WindowView& view, QWidget* parent)
{
    WindowView* v = &view;
    return new PersonalCenterPage(
        view.settings(), [v](const QString& route) { v->restart(route); }, parent);
}

} // namespace kavro
