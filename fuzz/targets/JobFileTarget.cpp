// The job-file reader: any bytes as a job file. A file that reads as a job
// reads the same from disk; saved back, it reads back as saved.
#include "FuzzSupport.h"
#include "core/jobs/JobFile.h"

#include <QFile>
#include <QTemporaryDir>

using namespace mirtavel;
using mirtavel::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const JobReadResult parsed = jobFromText(bytes, QStringLiteral("/fuzz/Fuzz.mvj"));
    if (!parsed)
        return 0;

    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("Fuzz.mvj")));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return 0;
    file.close();
    const JobFiles files(folder.path());
    const JobReadResult read = files.ReadBK(QStringLiteral("Fuzz.mvj"));
    require(read && *read.job == *parsed.job, "a job file reads from disk as from its text");

    if (files.SaveBK(QStringLiteral("Fuzz"), *read.job))
        return 0; // refused, the file left as it was
    const JobReadResult again = files.ReadBK(QStringLiteral("Fuzz.mvj"));
    require(again && *again.job == *read.job, "a saved job reads back as it was saved");
    return 0;
}
