#pragma once
// Where the command now running came from: the user, or the host. What the
// host sends, defines, stores or starts is the host's, and so is every command
// it leads to; the interpreter runs such a command only while the user's
// host-command switches allow it, and the few commands that guard the user's
// protections (the download lock and folder, the remote-command switches)
// refuse to lower them even then.

#include <cstddef>
#include <utility>

#include "commands/settings_record.h"

namespace commands {

struct HostCommandOriginState {
    // Work of the host's is under way, with whatever it runs inside it.
    bool Running = false;
    // A command of the host's was refused (host commands off, or it would
    // have lowered a protection or changed the start); whoever shows the
    // outcome clears it first.
    bool Refused = false;
};
inline HostCommandOriginState HostCommandOrigin;

// While it lives, what runs is the host's when host is true (and stays the
// host's when it already was); the origin before comes back at its end. What
// the host's work changes in the settings is the host's turn's, and so lasts
// for the session only.
class HostOriginScope {
  public:
    explicit HostOriginScope(bool host = true) : was_(HostCommandOrigin.Running), turn_(host) {
        if (host) {
            HostCommandOrigin.Running = true;
            BeginHostTurn();
        }
    }
    ~HostOriginScope() {
        if (turn_) EndHostTurn();
        HostCommandOrigin.Running = was_;
    }
    HostOriginScope(const HostOriginScope&) = delete;
    HostOriginScope& operator=(const HostOriginScope&) = delete;

  private:
    bool was_;
    bool turn_;
};

// The user's own answer inside the host's turn (a dialog a host's command
// opened, confirmed by the user): what changes in the settings while it lives
// is the user's, while what the host changed before it stays the host's. The
// host's turn goes on after it; outside one it changes nothing.
int SuspendHostTurn();
void ResumeHostTurn(int depth);

class UsersAnswerScope {
  public:
    UsersAnswerScope() : depth_(SuspendHostTurn()) {}
    ~UsersAnswerScope() { ResumeHostTurn(depth_); }
    UsersAnswerScope(const UsersAnswerScope&) = delete;
    UsersAnswerScope& operator=(const UsersAnswerScope&) = delete;

  private:
    int depth_;
};

// A slot that opens a window the user answers (a dialog, an editor, a system
// chooser): what the settings gain while it is open is the user's answer, even
// when a host's command opened it, while what the host changed before stays the
// host's. Every such slot is of this type, so a new window cannot miss the rule.
template <typename Signature>
class UsersWindow;
template <typename R, typename... Args>
class UsersWindow<R(Args...)> {
  public:
    using Function = R (*)(Args...);
    UsersWindow(Function f = nullptr) : f_(f) {}
    UsersWindow& operator=(Function f) {
        f_ = f;
        return *this;
    }
    R operator()(Args... args) const {
        const commands::UsersAnswerScope answer;
        return f_(std::forward<Args>(args)...);
    }

  private:
    Function f_;
};

// The settings that say what the program loads and plays at its next start:
// what the host runs may not change them. Each is an offset and a size in the
// settings record.
struct StartupSettingsField {
    size_t Offset;
    size_t Size;
};
inline constexpr StartupSettingsField StartupSettingsFields[] = {
    {offsetof(SettingsRecord, OldKeyFileName), sizeof(SettingsRecord::OldKeyFileName)},
    {offsetof(SettingsRecord, OldKeyFileName2), sizeof(SettingsRecord::OldKeyFileName2)},
    {offsetof(SettingsRecord, StartupKey), sizeof(SettingsRecord::StartupKey)},
    {offsetof(SettingsRecord, KeyFileName), sizeof(SettingsRecord::KeyFileName)},
};

// The user lets the host run commands (by either introducer).
inline bool HostCommandsAllowed() {
    return Settings.RemoteCmd1C != 0 || Settings.RemoteCmd11 != 0;
}

}  // namespace commands
