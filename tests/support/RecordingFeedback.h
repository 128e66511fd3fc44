#pragma once

#include "core/feedback/RunFeedback.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace mirtavel {

// Feedback that records every call, for tests. `stopAfterYields` makes yield
// answer "stop" from that call on (-1: never).
class RecordingFeedback final : public RunFeedback
{
public:
    QStringList calls; // every call in order, e.g. "ShowStatus:/tmp/x"
    QStringList statusTexts;
    int yields = 0;
    int stopAfterYields = -1;
    std::function<void(int)> onYield; // called with the count of yields so far
    std::int64_t lastFiles = 0;
    std::int64_t lastBytes = 0;

    void ShowStatus(const QString& text) override
    {
        statusTexts << text;
        calls << QStringLiteral("ShowStatus:") + text;
    }
    void schedulerState(const QString& text) override
    {
        calls << QStringLiteral("schedulerState:") + text;
    }
    void Trabalhando(bool busy) override
    {
        calls << QStringLiteral("Trabalhando:%1").arg(busy ? -1 : 0);
    }
    void TrocaIcon(int picture) override { calls << QStringLiteral("TrocaIcon:%1").arg(picture); }
    void DrawGRID() override { calls << QStringLiteral("DrawGRID"); }
    void progress(std::int64_t filesDone, std::int64_t bytesDone, std::int64_t,
                  std::int64_t) override
    {
        lastFiles = filesDone;
        lastBytes = bytesDone;
    }
    bool yield() override
    {
        ++yields;
        if (onYield)
            onYield(yields);
        return stopAfterYields < 0 || yields < stopAfterYields;
    }
};

} // namespace mirtavel
