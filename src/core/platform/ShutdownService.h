#pragma once

#include "core/platform/ProcessRunner.h"

#include <QString>

namespace mirtavel {

// Whether this user may power the computer off: what stands here for the
// Windows shutdown privilege.
enum class PowerRight
{
    Granted,
    Denied,
    Unknown
};

struct PowerRightAnswer
{
    PowerRight right = PowerRight::Unknown;
    QString systemText; // the system's words when not granted
};

struct PowerRequestAnswer
{
    bool accepted = false;
    QString systemText; // the system's words when refused
};

// Power requests for this computer and for a remote one. Tests use a double
// that records the requests: nothing but the real program asks the real one.
class ShutdownService
{
public:
    virtual ~ShutdownService() = default;
    virtual PowerRightAnswer powerOffRight() = 0;
    // `flags`: 1 shut down, 4 close applications without asking.
    virtual PowerRequestAnswer powerOff(int flags) = 0;
    // `host` has been checked to be a valid host name.
    virtual PowerRequestAnswer powerOffRemote(const QString& host) = 0;
};

// The remote shutdown: ssh with key login only, running "systemctl poweroff"
// on the host. The host name is an argument of its own after "--".
ProcessRequest remoteShutdownRequest(const QString& host);

// Refuses every request; for dry runs (MIRTAVEL_NO_SHUTDOWN).
class DisabledShutdownService final : public ShutdownService
{
public:
    PowerRightAnswer powerOffRight() override;
    PowerRequestAnswer powerOff(int flags) override;
    PowerRequestAnswer powerOffRemote(const QString& host) override;
};

} // namespace mirtavel
