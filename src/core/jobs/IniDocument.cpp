/*
 * Keeps an INI text as its list of lines and finds sections and keys by scanning those lines on
 * every call, with no index to keep in step. Names match without regard to case through sameName.
 * The first matching section, and the first matching key in it, are the ones read and written.
 * setValue and removeKey change the line list in place, and toText writes it back with CR LF after
 * every line.
 */
#include "jobs/IniDocument.h"

#include <QRegularExpression>

namespace mirtavel {

namespace {

std::optional<QString> sectionName(const QString& line)
{
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
    if (close < 0)
        return std::nullopt;
    return trimmed.mid(1, close - 1).trimmed();
}

struct KeyLine
{
    QString key;
    QString value;
};

// The key is what lies before the first "=", trimmed; the value is left exactly as stored. A line
// starting with ";" is a comment even if it holds "=".
std::optional<KeyLine> keyLine(const QString& line)
{
    if (line.trimmed().startsWith(QLatin1Char(';')))
        return std::nullopt;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return std::nullopt;
    return KeyLine{line.left(eq).trimmed(), line.mid(eq + 1)};
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

IniDocument IniDocument::fromText(const QString& text)
{
    IniDocument doc;
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    // Splitting "a\n\n" gives "a", "" and ""; the last empty piece is dropped below, leaving "a"
    // and one blank line. Empty text gives no lines.
    doc.m_lines = text.split(lineBreak);
    // A text ending with a line break leaves one empty piece that is no line.
    if (!doc.m_lines.isEmpty() && doc.m_lines.constLast().isEmpty())
        doc.m_lines.removeLast();
    return doc;
}

std::optional<IniDocument::Range> IniDocument::findSection(const QString& section) const
{
    for (int i = 0; i < m_lines.size(); ++i) {
        const auto name = sectionName(m_lines.at(i));
        if (!name || !sameName(*name, section))
            continue;
        // The section runs to the next header line or to the end of the text; later sections of
        // the same name are never reached.
        int end = i + 1;
        while (end < m_lines.size() && !sectionName(m_lines.at(end)))
            ++end;
        return Range{i, end};
    }
    return std::nullopt;
}

int IniDocument::findKey(const Range& range, const QString& key) const
{
    // Only lines inside the section are searched, so a key of the same name in another section is
    // not found.
    for (int i = range.header + 1; i < range.end; ++i) {
        const auto line = keyLine(m_lines.at(i));
        if (line && sameName(line->key, key))
            return i;
    }
    return -1;
}

std::optional<QString> IniDocument::rawValue(const QString& section, const QString& key) const
{
    const auto range = findSection(section);
    if (!range)
        return std::nullopt;
    const int index = findKey(*range, key);
    if (index < 0)
        return std::nullopt;
    return keyLine(m_lines.at(index))->value;
}

QString IniDocument::readForm(const QString& raw)
{
    QString value = raw.trimmed();
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            value = value.mid(1, value.size() - 2);
    }
    return value;
}

std::optional<QString> IniDocument::value(const QString& section, const QString& key) const
{
    if (auto raw = rawValue(section, key))
        return readForm(*raw);
    return std::nullopt;
}

void IniDocument::setValue(const QString& section, const QString& key, const QString& value)
{
    Q_ASSERT(!value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r')));
    const QString line = key + QLatin1Char('=') + value;
    const auto range = findSection(section);
    if (!range) {
        // A missing section is added at the end of the text, after any blank lines there.
        m_lines << QLatin1Char('[') + section + QLatin1Char(']') << line;
        return;
    }
    if (const int index = findKey(*range, key); index >= 0) {
        m_lines[index] = line;
        return;
    }
    // After the last non-blank line of the section, so blank separators stay below.
    int insertAt = range->end;
    while (insertAt > range->header + 1 && m_lines.at(insertAt - 1).trimmed().isEmpty())
        --insertAt;
    m_lines.insert(insertAt, line);
}

void IniDocument::removeKey(const QString& section, const QString& key)
{
    // Only the first matching line is removed; a duplicate key in the same section becomes the one
    // read next.
    if (const auto range = findSection(section)) {
        if (const int index = findKey(*range, key); index >= 0)
            m_lines.removeAt(index);
    }
}

QStringList IniDocument::sections() const
{
    QStringList names;
    for (const QString& line : m_lines) {
        if (const auto name = sectionName(line))
            names << *name;
    }
    return names;
}

QStringList IniDocument::keys(const QString& section) const
{
    QStringList names;
    if (const auto range = findSection(section)) {
        for (int i = range->header + 1; i < range->end; ++i) {
            if (const auto line = keyLine(m_lines.at(i)))
                names << line->key;
        }
    }
    return names;
}

QString IniDocument::toText() const
{
    QString text;
    for (const QString& line : m_lines)
        text += line + QLatin1String("\r\n");
    return text;
}

} // namespace mirtavel
