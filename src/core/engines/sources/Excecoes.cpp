/*
 * Builds the run's table of excepted extensions from the job and tests file names against it. Each
 * slot is normalised by bareExtension and matched by hasExtension.
 */
#include "core/engines/sources/Excecoes.h"

#include "core/engines/sources/Masks.h"

namespace mirtavel {

Excecoes Excecoes::fromJob(const BackUpJob& job)
{
    Excecoes table;
    for (int i = 0; i < kSlotCount; ++i)
        table.set(i, job.LocalEX.at(static_cast<std::size_t>(i)));
    return table;
}

void Excecoes::set(int slot, const QString& text)
{
    // std::array::at throws std::out_of_range for a slot outside 0 to kSlotCount - 1.
    m_slots.at(static_cast<std::size_t>(slot)) = bareExtension(text);
}

bool Excecoes::inForce() const
{
    for (const QString& slot : m_slots) {
        if (!slot.isEmpty())
            return true;
    }
    return false;
}

bool Excecoes::excludes(const QString& fileName) const
{
    // Empty slots never match, because hasExtension is false for an empty extension.
    for (const QString& slot : m_slots) {
        if (hasExtension(fileName, slot))
            return true;
    }
    return false;
}

} // namespace mirtavel
