/*
 * Holds the desktop program's extra words as Portuguese and English pairs and picks one by the
 * language in force at each call; it also strips access-key marks from captions and gives job
 * states their words.
 */
#include "gui/widgets/WindowTexts.h"

#include "core/text/Texts.h"

#include <array>

namespace mirtavel::gui {

namespace {

// One table entry: a key and its UTF-8 text in each language, with %1, %2 and so on left for the
// caller to fill.
struct Pair
{
    WindowText key;
    const char* portuguese;
    const char* english;
};

// Searched from the start on each call, so a key listed twice gives its first entry, and a key
// that is missing gives an empty text.
constexpr std::array kPairs{
    Pair{WindowText::WaitsItsTurn, "%1 aguarda a sua vez.", "%1 waits its turn."},
    Pair{WindowText::Running, "Executando %1", "Running %1"},
    Pair{WindowText::ProgressKnown, "%1: %2 de %3 arquivos, %4 de %5",
         "%1: %2 of %3 files, %4 of %5"},
    Pair{WindowText::ProgressSoFar, "%1: %2 arquivos, %3", "%1: %2 files, %3"},
    Pair{WindowText::RunFailedSummary, "O backup %1 falhou", "Backup %1 failed"},
    Pair{WindowText::MediaFailed, "O destino não pôde receber o backup.",
         "The destination could not take the backup."},
    Pair{WindowText::ArchiveFailed, "O arquivo ZIP não foi criado.",
         "The ZIP archive was not made."},
    Pair{WindowText::ErrorLines, "%1 erro(s) no histórico.", "%1 error(s) in its log."},
    Pair{WindowText::OpenLog, "Abrir histórico", "Open log"},
    Pair{WindowText::UserGuide, "Guia do Mirtavel", "Mirtavel guide"},
    Pair{WindowText::UnreadableJob, "Este arquivo de backup não pôde ser lido: %1",
         "This job file cannot be read: %1"},
    Pair{WindowText::NomeNotFileName,
         "O nome %1 não é o do arquivo %2: este backup é o do arquivo, e as suas execuções são "
         "gravadas nele.",
         "The name %1 is not that of the file %2: this job is the file's, and its runs are "
         "recorded there."},
    Pair{WindowText::NoStateIcon, "Estado desconhecido: %1", "Unknown state: %1"},
    Pair{WindowText::LogNotWritten, "O histórico de %1 não pôde ser gravado: %2",
         "The log of %1 could not be written: %2"},
    Pair{WindowText::State0, "A última execução falhou", "The last run failed"},
    Pair{WindowText::State1, "Não usado", "Not used"},
    Pair{WindowText::State2, "Executado", "Has run"},
    Pair{WindowText::State3, "Manual", "By hand"},
    Pair{WindowText::State4, "Ainda não executado", "Not run yet"},
    Pair{WindowText::State5, "Executado; desliga um computador depois",
         "Has run; shuts a computer down afterwards"},
};

} // namespace

// Copies the caption character by character: a lone "&" is dropped, and "&&" becomes one "&" with
// both passed over; e.g. "Save && &Quit" gives "Save & Quit", and a trailing "&" is dropped.
QString withoutMnemonic(const QString& caption)
{
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == QLatin1Char('&')) {
            if (i + 1 < caption.size() && caption.at(i + 1) == QLatin1Char('&'))
                out += QLatin1Char('&');
            else
                continue;
            // Skips the second "&" of the pair so it is not read as the start of another mark.
            ++i;
            continue;
        }
        out += caption.at(i);
    }
    return out;
}

QString windowText(WindowText key)
{
    for (const Pair& pair : kPairs) {
        if (pair.key == key)
            return QString::fromUtf8(defaultLang() == kPortuguese ? pair.portuguese : pair.english);
    }
    return QString();
}

QString stateText(int bicon)
{
    static constexpr std::array kStates{WindowText::State0, WindowText::State1, WindowText::State2,
                                        WindowText::State3, WindowText::State4, WindowText::State5};
    // Numbers outside 0 to 5 give an empty text rather than an out-of-range index.
    if (bicon < 0 || bicon >= static_cast<int>(kStates.size()))
        return QString();
    return windowText(kStates[static_cast<std::size_t>(bicon)]);
}

} // namespace mirtavel::gui
