#pragma once

#include "jobs/BackUpJob.h"

#include <QString>
#include <array>

namespace mirtavel {

// The run's table of excepted extensions: 20 slots of exactly three characters.
// A text put into a slot is cut or padded with blanks to three characters, so
// "C" is held as "C  " and matches no file, and "TMPL" is held as "TMP".
class Excecoes
{
public:
    static constexpr int kSlotWidth = 3;

    Excecoes();
    // Filled from a job's LocalEX entries, as each run does before its engines start.
    static Excecoes fromJob(const BackUpJob& job);

    void set(int slot, const QString& text);
    const QString& slot(int index) const { return m_slots.at(static_cast<std::size_t>(index)); }

    // Slot 0 alone decides whether the exceptions apply at all.
    bool inForce() const;
    // Whether a file of this name is left out: its MaskExt equals a slot as
    // stored, looking at slots up to the first blank one.
    bool excludes(const QString& fileName) const;

private:
    std::array<QString, kSlotCount> m_slots;
};

} // namespace mirtavel
