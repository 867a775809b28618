#pragma once
// A signed-in main window at "/", built as the composition root builds it (main route and account
// routes over one settings database), talking to two scripted servers: `prod` for the production
// environment and `dev` for the development one. Both answer every call with an empty notes page.
// Virtual time; `user` is stored with a token before the view is made. The system's colour scheme is
// dark when `systemPrefersDark`; `pages` are the dialog pages the composition root would add.
#include "../account/ScriptedPeer.h"
#include "account/AccountSettings.h"
#include "account/widgets/AccountRoutes.h"
#include "host/SettingsStore.h"
#include "host/SystemColorScheme.h"
#include "host/widgets/InterfaceRoot.h"
#include "host/widgets/RouteTable.h"
#include "host/widgets/WindowView.h"
#include "support/TempSettings.h"
#include "support/VirtualClock.h"
#include "ui/UiSettings.h"
#include "ui/widgets/MainLayout.h"
#include "ui/widgets/MainRoute.h"
#include "ui/widgets/SettingsDialog.h"

#include <memory>

namespace kavro::test {

struct SignedInMainView {
    ScriptedPeer prod;
    ScriptedPeer dev;
    TempSettings temp;
    VirtualClock clock;
    bool systemDark = false;
    SystemColorScheme scheme { nullptr, [this] { return systemDark; } };
    RouteTable routes;
    InterfaceRoot root { temp.database(), clock, scheme, routes };
    std::unique_ptr<WindowView> view;

    explicit SignedInMainView(
        const Json& user, bool debug = false, bool systemPrefersDark = false, ViewPageFactories pages = {})
        : systemDark(systemPrefersDark)
    {
        prod.setReply(200, R"({"code":0,"data":{"total_count":0,"list":[]}})");
        dev.setReply(200, R"({"code":0,"data":{"total_count":0,"list":[]}})");
        installMainRoute(routes, { .settingsPages = std::move(pages) });
        AccountSetup account;
        account.servers = ApiServers { prod.baseUrl(), dev.baseUrl() };
        installAccount(root, routes, account);
        auto writer = temp.makeStore();
        writer->set(settings::token, Json { { "token", "tok-1" } });
        writer->set(settings::user, user);
        if (debug) {
            writer->set(settings::debug, true);
        }
        view = std::make_unique<WindowView>(root, QStringLiteral("main"), QStringLiteral("/"));
        view->resize(960, 640);
        view->show();
    }

    MainLayout* layout() const { return view->findChild<MainLayout*>(); }
    SettingsDialog* dialog() const { return view->findChild<SettingsDialog*>(); }
};

} // namespace kavro::test
