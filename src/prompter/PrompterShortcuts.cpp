/*
 * Reads the prompter's shortcut texts from settings and keeps them registered with a
 * ShortcutRegistrar, one at a time, each step waiting for the registrar's callback. A binding run
 * first releases everything, then registers the six actions in a fixed order; a close releases
 * what is held one text at a time and then runs the waiting close callbacks. m_run numbers the
 * runs: the binding callbacks check it and the state, so one from an outdated run or a close does
 * nothing. m_held and m_inFlight track what is registered so a close or teardown can release it.
 */
#include "prompter/PrompterShortcuts.h"

#include "host/SettingsStore.h"
#include "prompter/PrompterSettings.h"

namespace kavro {

namespace {
QString member(const Json& value, const char* name)
{
    if (!value.is_object())
        return {};
    auto it = value.find(name);
    if (it == value.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}
} // namespace

HotkeyBindings HotkeyBindings::fromJson(const Json& value)
{
    HotkeyBindings bindings { member(value, "play"), member(value, "reset"), member(value, "forward"),
        member(value, "backward") };
    // faster and slower fall back to their defaults only when the key is absent; present but not a
    // string, they read as empty, no shortcut. Example: {"faster": 5} gives an empty faster.
    const auto speedKey = [&value](const char* name, const char* fallback) {
        return value.is_object() && value.contains(name) ? member(value, name)
                                                         : QString::fromLatin1(fallback);
    };
    bindings.faster = speedKey("faster", kDefaultFaster);
    bindings.slower = speedKey("slower", kDefaultSlower);
    return bindings;
}

Json HotkeyBindings::toJson() const
{
    return Json { { "play", play.toStdString() }, { "reset", reset.toStdString() },
        { "forward", forward.toStdString() }, { "backward", backward.toStdString() },
        { "faster", faster.toStdString() }, { "slower", slower.toStdString() } };
}

PrompterShortcuts::PrompterShortcuts(ShortcutRegistrar& registrar, PrompterActions actions, QObject* parent)
    : QObject(parent)
    , m_registrar(&registrar)
    , m_actions(std::move(actions))
{
}

PrompterShortcuts::~PrompterShortcuts()
{
    if (!m_registrar)
        return;
    // Teardown: the view goes while its window stays; nothing may be left registered on its behalf.
    for (const QString& text : m_held)
        m_registrar->release(text);
    if (m_inFlight)
        m_registrar->release(*m_inFlight);
    for (const QString& text : m_toRelease)
        m_registrar->release(text);
}

void PrompterShortcuts::start(SettingsStore& settings)
{
    if (m_state != State::NotStarted)
        return;
    // rebind() ignores values that arrive while not Binding or Bound, so a change during or after
    // a close is dropped.
    settings.watch(
        settings::hotkeys, this, [this](const Json& value) { rebind(HotkeyBindings::fromJson(value)); });
    start(HotkeyBindings::fromJson(settings.get(settings::hotkeys)));
}

void PrompterShortcuts::start(const HotkeyBindings& bindings)
{
    if (m_state != State::NotStarted)
        return;
    runBinding(bindings);
}

void PrompterShortcuts::rebind(const HotkeyBindings& bindings)
{
    if (m_state != State::Binding && m_state != State::Bound)
        return;
    // The run starts by releasing every shortcut of the program, ours included.
    runBinding(bindings);
}

void PrompterShortcuts::runBinding(const HotkeyBindings& bindings)
{
    m_state = State::Binding;
    // Incrementing the run makes every callback of an earlier run find a different number and
    // stop.
    const quint64 run = ++m_run;
    m_held.clear();
    m_taken.clear();
    m_inFlight.reset();

    // Each handler checks the state when the key is pressed, so no action fires once a close has
    // begun; an unset action function is skipped.
    auto action = [this](std::function<void()> PrompterActions::*member) {
        return [this, member] {
            if (m_state == State::Bound || m_state == State::Binding) {
                if (const auto& f = m_actions.*member)
                    f();
            }
        };
    };
    std::vector<std::pair<QString, std::function<void()>>> steps {
        { bindings.play, action(&PrompterActions::togglePlay) },
        { bindings.reset, action(&PrompterActions::reset) },
        { bindings.forward, action(&PrompterActions::forward) },
        { bindings.backward, action(&PrompterActions::backward) },
        { bindings.faster, action(&PrompterActions::faster) },
        { bindings.slower, action(&PrompterActions::slower) },
    };

    if (!m_registrar) { // the process is shutting down
        m_state = State::Bound;
        emit bound();
        return;
    }
    QPointer<PrompterShortcuts> self(this);
    // registerStep starts only if no newer run or close came while the registrar released
    // everything.
    m_registrar->releaseAll([self, run, steps = std::move(steps)](Result<Unit>) mutable {
        if (self && self->m_run == run && self->m_state == State::Binding)
            self->registerStep(run, std::move(steps), 0);
    });
}

void PrompterShortcuts::registerStep(
    quint64 run, std::vector<std::pair<QString, std::function<void()>>> steps, std::size_t index)
{
    while (index < steps.size() && steps[index].first.isEmpty())
        ++index; // an action without a shortcut; the later ones are still bound
    if (index == steps.size() || !m_registrar) {
        m_state = State::Bound;
        emit bound();
        return;
    }
    const QString text = steps[index].first;
    auto handler = steps[index].second;
    // Recorded while the registration is pending, so a close or teardown meanwhile releases it
    // too.
    m_inFlight = text;
    QPointer<PrompterShortcuts> self(this);
    QPointer<ShortcutRegistrar> registrar = m_registrar;
    m_registrar->registerShortcut(
        text, this, [handler](const QString&) { handler(); },
        [self, registrar, run, text, steps = std::move(steps), index](Result<Unit> result) mutable {
            if (!self) {
                // The view went while this registration was on its way (its teardown already released
                // it, or will have: releasing twice is harmless).
                if (result.ok() && registrar)
                    registrar->release(text);
                return;
            }
            if (self->m_run != run || self->m_state != State::Binding)
                return; // outdated by a close or a newer run, which took care of the in-flight text
            self->m_inFlight.reset();
            // Example: if forward fails, play and reset stay registered in m_held while backward,
            // faster and slower are not tried. shortcutTaken is emitted before bound, and only
            // when the registrar reports the text as taken.
            if (!result.ok()) {
                // The later actions are not tried; what was registered stays until the window closes.
                const bool taken = registrar && registrar->isTaken(text);
                if (taken)
                    self->m_taken << text;
                self->m_state = State::Bound;
                if (taken)
                    emit self->shortcutTaken(text);
                emit self->bound();
                return;
            }
            self->m_held << text;
            // Registrations happen one after another: the next step starts only from this
            // callback.
            self->registerStep(run, std::move(steps), index + 1);
        });
}

void PrompterShortcuts::closeRequested(std::function<void()> letClose)
{
    if (letClose)
        m_closeWaiters.push_back(std::move(letClose));
    switch (m_state) {
    case State::Releasing:
        return; // the waiters run when the release in progress ends
    case State::NotStarted:
    case State::Released:
        finishRelease();
        return;
    case State::Binding:
    case State::Bound:
        break;
    }
    ++m_run; // a binding still running stops here
    m_state = State::Releasing;
    // The in-flight text is added too, once, since its registration may still succeed; its own
    // callback then finds a newer run number and does not record it.
    m_toRelease = m_held;
    if (m_inFlight && !m_toRelease.contains(*m_inFlight))
        m_toRelease << *m_inFlight;
    m_inFlight.reset();
    m_held.clear();
    releaseNext();
}

void PrompterShortcuts::releaseNext()
{
    // Releases run one at a time, each started from the previous one's callback; with no registrar
    // left the rest are dropped.
    if (m_toRelease.isEmpty() || !m_registrar) {
        m_toRelease.clear();
        m_state = State::Released;
        emit released();
        finishRelease();
        return;
    }
    const QString text = m_toRelease.takeFirst();
    QPointer<PrompterShortcuts> self(this);
    m_registrar->release(text, [self](Result<Unit>) {
        if (self)
            self->releaseNext();
    });
}

void PrompterShortcuts::finishRelease()
{
    // The waiters are moved out first, so a waiter that calls closeRequested() again adds to a
    // fresh list instead of the one being run.
    auto waiters = std::move(m_closeWaiters);
    m_closeWaiters.clear();
    for (auto& letClose : waiters)
        letClose();
}

} // namespace kavro
