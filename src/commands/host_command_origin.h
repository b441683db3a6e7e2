#pragma once
// Where the command now running came from, for the few commands that guard
// the user's protections: a command string sent by the host may not lower
// them (the download lock and folder, the remote-command switches).

namespace commands {

struct HostCommandOriginState {
    // A command string from the host is running, with whatever it runs inside it.
    bool Running = false;
};
inline HostCommandOriginState HostCommandOrigin;

}  // namespace commands
