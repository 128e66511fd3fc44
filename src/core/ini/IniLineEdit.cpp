#include "core/ini/IniLineEdit.h"

#include "core/text/TextCodec.h"

#include <QStringDecoder>
#include <algorithm>
#include <vector>

namespace mirtavel {

namespace {

struct RawLine
{
    QByteArray text;
    QByteArray end; // "\r\n", "\n", "\r", or empty for a last line without one
};

// The lines as IniDocument splits them: at CR LF, LF or CR.
std::vector<RawLine> rawLines(const QByteArray& bytes)
{
    std::vector<RawLine> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c != '\n' && c != '\r')
            continue;
        const qsizetype endSize =
            c == '\r' && i + 1 < bytes.size() && bytes.at(i + 1) == '\n' ? 2 : 1;
        lines.push_back({bytes.mid(start, i - start), bytes.mid(i, endSize)});
        i += endSize - 1;
        start = i + 1;
    }
    if (start < bytes.size())
        lines.push_back({bytes.mid(start), {}});
    return lines;
}

bool isUtf8(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes); // decodes only when taken
    return !utf8.hasError();
}

bool fitsWindows1252(const QString& text)
{
    return decodeWindows1252(encodeWindows1252(text)) == text;
}

} // namespace

QByteArray editKeepingLines(const QByteArray& bytes, const std::function<void(IniDocument&)>& edit)
{
    const IniDocument before = IniDocument::fromText(decodeUtf8OrWindows1252(bytes));
    IniDocument after = before;
    edit(after);
    const QStringList& old = before.lines();
    const QStringList& now = after.lines();
    bool utf8 = isUtf8(bytes);
    const QByteArray mark("\xEF\xBB\xBF"); // UTF-8's byte order mark, not part of a line
    const bool marked = utf8 && bytes.startsWith(mark);
    std::vector<RawLine> raw = rawLines(marked ? bytes.mid(mark.size()) : bytes);
    Q_ASSERT(raw.size() == static_cast<std::size_t>(old.size()));

    // The changed lines lie between a common head and a common tail.
    qsizetype head = 0;
    while (head < old.size() && head < now.size() && old.at(head) == now.at(head))
        ++head;
    qsizetype tail = 0;
    while (tail < old.size() - head && tail < now.size() - head &&
           old.at(old.size() - 1 - tail) == now.at(now.size() - 1 - tail))
        ++tail;
    const QStringList added = now.mid(head, now.size() - head - tail);

    if (!utf8 && !std::all_of(added.cbegin(), added.cend(), fitsWindows1252)) {
        for (RawLine& line : raw)
            line.text = decodeWindows1252(line.text).toUtf8();
        utf8 = true;
    }
    QByteArray end = QByteArrayLiteral("\r\n");
    const auto firstEnded = std::find_if(raw.cbegin(), raw.cend(),
                                         [](const RawLine& line) { return !line.end.isEmpty(); });
    if (head < old.size() - tail && !raw.at(head).end.isEmpty())
        end = raw.at(head).end;
    else if (firstEnded != raw.cend())
        end = firstEnded->end;

    std::vector<RawLine> lines(raw.begin(), raw.begin() + head);
    for (const QString& line : added)
        lines.push_back({utf8 ? line.toUtf8() : encodeWindows1252(line), end});
    lines.insert(lines.end(), raw.end() - tail, raw.end());
    // A file that ended in the middle of a line still does when its new last
    // line is an added one; every other line ends.
    const bool addedLast = tail == 0 && !added.isEmpty();
    const bool endedMidLine = !raw.empty() && raw.back().end.isEmpty();
    QByteArray result = marked ? mark : QByteArray();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        result += lines[i].text;
        if (i + 1 == lines.size() && addedLast && endedMidLine)
            break;
        result += lines[i].end.isEmpty() ? end : lines[i].end;
    }
    return result;
}

} // namespace mirtavel
