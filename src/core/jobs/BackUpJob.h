#pragma once

#include "core/jobs/SerialDateTime.h"

#include <QString>
#include <array>
#include <cstdint>

namespace mirtavel {

// A two-state value stored in 16 bits: true is -1, false is 0.
using Flag = std::int16_t;
inline constexpr Flag kTrue = -1;
inline constexpr Flag kFalse = 0;
inline constexpr Flag toFlag(bool value)
{
    return value ? kTrue : kFalse;
}

inline constexpr int kSlotCount = 20;
// A text slot array. A null QString is an unset text, an empty one is set but empty.
using TextSlots = std::array<QString, kSlotCount>;

// State numbers of a job (BIcon).
enum JobState : std::int32_t
{
    kStateMediaFailed = 0,
    kStateUnused = 1,
    kStateRan = 2,
    kStateManual = 3,
    kStateNotRunYet = 4,
    kStateRanWithShutdown = 5,
};

// One backup job, as its job file holds it. Fields in their declared order.
struct BackUpJob
{
    QString Nome;
    std::int32_t Tipo = 0; // 0 copy, anything else one ZIP archive
    SerialDateTime Proximo;
    SerialDateTime Ultimo;
    Flag LastSitua = kFalse;
    Flag Manual = kFalse;
    QString Destino;
    QString LOGFile;
    std::int16_t LOGLevel = 0;
    QString Senha;
    QString Comentario;
    SerialDateTime Hora;
    Flag ScheduleType = kFalse; // false by time of day, true by interval
    std::int16_t ScheduleInterval = 0;
    Flag Dom = kFalse;
    Flag Seg = kFalse;
    Flag Ter = kFalse;
    Flag Qua = kFalse;
    Flag Qui = kFalse;
    Flag Sex = kFalse;
    Flag Sab = kFalse;
    std::int32_t BIcon = 0;
    TextSlots Local;
    TextSlots LocalTipo;
    TextSlots LocalEX;
    std::int16_t ZIPLevel = 0;
    std::int16_t Desligar = 0;
    Flag RunNow = kFalse;
    std::uint8_t Versions = 0;
    // A copy job copies only the files whose copy is missing or differs in size
    // or modification time; false copies every file at every run.
    Flag SoAlterados = kFalse;

    // The flag of a weekday numbered 1 (Sunday) to 7 (Saturday).
    Flag weekdayFlag(int weekday) const;
    Flag& weekdayFlag(int weekday);

    friend bool operator==(const BackUpJob&, const BackUpJob&) = default;
};

// Weekday number 1 (Sunday) to 7 (Saturday) of a date.
int weekdayNumber(const QDate& date);

} // namespace mirtavel
