#pragma once

#include "core/jobs/BackUpJob.h"

#include <QString>
#include <array>

namespace mirtavel {

// The run's table of excepted extensions, 20 slots filled from the job's
// LocalEX entries. Each slot holds the extension bare and in upper case, as
// the editor stores it ("TMP"), however the job file writes it ("tmp", ".tmp",
// "*.tmp"); a blank entry gives an empty slot.
class Excecoes
{
public:
    Excecoes() = default;
    // Filled from a job's LocalEX entries, as each run does before its engines start.
    static Excecoes fromJob(const BackUpJob& job);

    void set(int slot, const QString& text);
    const QString& slot(int index) const { return m_slots.at(static_cast<std::size_t>(index)); }

    // Whether any slot holds an extension.
    bool inForce() const;
    // Whether a file of this name is left out: its name ends in "." and the
    // extension of a slot, in any letter case.
    bool excludes(const QString& fileName) const;

private:
    std::array<QString, kSlotCount> m_slots;
};

} // namespace mirtavel
