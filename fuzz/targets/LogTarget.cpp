// The job-log reader: any bytes as a log, as the log viewer and `log` read it.
#include "FuzzSupport.h"
#include "core/log/LogReader.h"

using namespace mirtavel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    for (const LogEntry& entry : parseLog(fuzz::bytesOf(data, size)))
        fuzz::require(levelOfText(entry.levelText) == entry.level(), "an entry has one level");
    return 0;
}
