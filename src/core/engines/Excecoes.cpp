/*
 * Builds the run's exception table, with set fixing each LocalEX entry to three characters, and
 * checks a file's MaskExt against the stored slots.
 */
#include "engines/Excecoes.h"

#include "engines/Masks.h"

namespace mirtavel {

Excecoes::Excecoes()
{
    // Every slot starts as three blanks, so a fresh table is not in force and excludes nothing.
    m_slots.fill(QString(kSlotWidth, QLatin1Char(' ')));
}

Excecoes Excecoes::fromJob(const BackUpJob& job)
{
    Excecoes table;
    for (int i = 0; i < kSlotCount; ++i)
        table.set(i, job.LocalEX.at(static_cast<std::size_t>(i)));
    return table;
}

void Excecoes::set(int slot, const QString& text)
{
    m_slots.at(static_cast<std::size_t>(slot)) =
        text.left(kSlotWidth).leftJustified(kSlotWidth, QLatin1Char(' '));
}

bool Excecoes::inForce() const
{
    return !m_slots.front().trimmed().isEmpty();
}

bool Excecoes::excludes(const QString& fileName) const
{
    const QString ext = MaskExt(fileName);
    for (const QString& slot : m_slots) {
        // A blank slot ends the table, so no entry after it is ever checked.
        if (slot.trimmed().isEmpty())
            return false;
        if (slot == ext)
            return true;
    }
    return false;
}

} // namespace mirtavel
