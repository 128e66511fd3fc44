#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace mirtavel::gui {

// One piece of work the restore window hands to a worker thread.
struct ArchiveTask
{
    enum class Kind
    {
        Extract,
        Test
    };
    Kind kind = Kind::Extract;
    QString archive;
    QString folder;      // where Extract writes
    QStringList entries; // full entry names; empty for every entry
    QString password;
};

struct ArchiveTaskResult
{
    int code = 0;       // 0 when every entry asked for was done
    QString errorText;  // the reader's words when code is not 0
    QStringList failed; // the entries that failed, each with its reason
    bool cancelled = false;
};

// Runs a task on the calling thread. `progress` gets the bytes done and the
// bytes to do; `cancelled` is asked between pieces of work.
class ArchiveTaskRunner
{
public:
    virtual ~ArchiveTaskRunner() = default;
    virtual ArchiveTaskResult
    run(const ArchiveTask& task,
        const std::function<void(std::int64_t done, std::int64_t total)>& progress,
        const std::function<bool()>& cancelled) = 0;
};

} // namespace mirtavel::gui
