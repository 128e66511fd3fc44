#pragma once

#include "restore/ArchiveTask.h"

namespace mirtavel::gui {

// Hands the restore window's tasks to the core's archive reader.
class CoreArchiveTaskRunner final : public ArchiveTaskRunner
{
public:
    ArchiveTaskResult run(const ArchiveTask& task,
                          const std::function<void(std::int64_t, std::int64_t)>& progress,
                          const std::function<bool()>& cancelled) override;
};

} // namespace mirtavel::gui
