#pragma once

#include "core/platform/ShutdownService.h"

#include <memory>

namespace mirtavel {

// The real power requests: systemd-logind over the system D-Bus for this
// computer (CanPowerOff, then PowerOff), the ssh command for a remote one
// (started without waiting for it; accepted means started).
class SystemShutdownService final : public ShutdownService
{
public:
    explicit SystemShutdownService(ProcessRunner& runner);
    PowerRightAnswer powerOffRight() override;
    PowerRequestAnswer powerOff(int flags) override;
    PowerRequestAnswer powerOffRemote(const QString& host) override;

private:
    ProcessRunner& m_runner;
};

// The real service, or the refusing one when MIRTAVEL_NO_SHUTDOWN is set.
std::unique_ptr<ShutdownService> makeShutdownService(ProcessRunner& runner);

} // namespace mirtavel
