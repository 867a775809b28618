#pragma once
// The prompter view's global shortcuts: when the view starts it releases every shortcut the program
// holds and registers its actions (play, reset, forward, backward, faster, slower) from "hotkeys", one
// after the other, stopping at the first failure; every close of the prompter window releases them before the
// window goes, and taking the view down releases them too.
//
// A shortcut that cannot be registered leaves that action and the later ones without a shortcut. When
// the system refused it because another program holds the combination, shortcutTaken() names it, so
// that the presenter can be told (other failures are not shown).
#include "host/Json.h"
#include "host/ShortcutRegistrar.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace kavro {

class SettingsStore;

// The value of the settings entry "hotkeys": the accelerator text of each action, empty for none.
struct HotkeyBindings {
    QString play;
    QString reset;
    QString forward;
    QString backward;
    // Speed keys, added after the first four: a stored object from before they existed has no such
    // members, and fromJson() reads those as their defaults.
    QString faster {};
    QString slower {};

    static constexpr const char* kDefaultFaster = "ctrl + alt + plus";
    static constexpr const char* kDefaultSlower = "ctrl + alt + -";

    // Reads the entry's object; a missing or non-string member of the first four is an action without a
    // shortcut, a missing "faster" or "slower" is its default (a non-string one: none).
    static HotkeyBindings fromJson(const Json& value);
    Json toJson() const;
    bool operator==(const HotkeyBindings&) const = default;
};

// What the shortcuts do in the prompter view.
struct PrompterActions {
    std::function<void()> togglePlay; // play: toggle between playing and paused
    std::function<void()> reset; // reset: pause, then scroll smoothly to the top
    std::function<void()> forward; // forward: scroll smoothly 100 px towards the end
    std::function<void()> backward; // backward: scroll smoothly 100 px towards the start
    std::function<void()> faster; // faster: the speed setting 0.02 up
    std::function<void()> slower; // slower: the speed setting 0.02 down
};

class PrompterShortcuts : public QObject {
    Q_OBJECT
public:
    enum class State { NotStarted, Binding, Bound, Releasing, Released };
    Q_ENUM(State)

    // The registrar is the process's one registrar and must outlive this object.
    PrompterShortcuts(ShortcutRegistrar& registrar, PrompterActions actions, QObject* parent = nullptr);
    // Teardown: releases the held shortcuts without waiting.
    ~PrompterShortcuts() override;

    // Runs the binding with the view's current "hotkeys" and binds again, with the new texts, whenever
    // the entry changes while the prompter is open. Binds at most once in the object's life.
    void start(SettingsStore& settings);
    // The same binding run with given texts.
    void start(const HotkeyBindings& bindings);
    // Releases the held shortcuts and binds the new texts (again starting with a release of every
    // shortcut). Ignored before the first binding and once the window is closing.
    void rebind(const HotkeyBindings& bindings);

    // The prompter window's close request: releases the held texts in the order play, reset, forward,
    // backward, waiting for each, and then runs `letClose`. A close that arrives while the binding is
    // still running stops it and releases what it registered so far.
    void closeRequested(std::function<void()> letClose);

    State state() const { return m_state; }
    // The texts this view registered successfully, in registration order.
    QStringList heldTexts() const { return m_held; }
    // The texts of the latest binding run that the system refused because they are held elsewhere.
    QStringList takenTexts() const { return m_taken; }

signals:
    // The binding run has ended (whether or not every registration succeeded).
    void bound();
    // Every held shortcut was released for a close.
    void released();
    // The system refused `text` because the combination is held (by another program).
    void shortcutTaken(const QString& text);

private:
    void runBinding(const HotkeyBindings& bindings);
    void registerStep(
        quint64 run, std::vector<std::pair<QString, std::function<void()>>> steps, std::size_t index);
    void releaseNext();
    void finishRelease();

    QPointer<ShortcutRegistrar> m_registrar;
    PrompterActions m_actions;
    State m_state = State::NotStarted;
    quint64 m_run = 0; // the binding run in progress; a new run or a close outdates it
    QStringList m_held;
    QStringList m_taken;
    std::optional<QString> m_inFlight; // registered by the registrar, its completion not yet seen
    QStringList m_toRelease;
    std::vector<std::function<void()>> m_closeWaiters;
};

} // namespace kavro
