/*
 * Keeps an INI text as its list of lines plus an index of sections and keys, so reads are hash
 * lookups and writes change only the lines they touch. fromText splits the lines and reindex
 * builds the index. Every edit that adds or removes a line must call reindex again, because the
 * index stores line numbers. Names are compared after foldName, and the index holds the first of
 * duplicate sections or keys. toText writes the lines back with CR LF.
 */
#include "core/ini/IniDocument.h"

namespace mirtavel {

namespace {

// Returns the text between "[" and the first "]", trimmed: " [ Job ] ;x" gives "Job". A line with
// "[" but no "]" is not a header.
std::optional<QString> sectionName(const QString& line)
{
    // Most lines are keys: look at the first non-blank character before copying.
    qsizetype first = 0;
    while (first < line.size() && line.at(first).isSpace())
        ++first;
    if (first == line.size() || line.at(first) != QLatin1Char('['))
        return std::nullopt;
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
    if (close < 0)
        return std::nullopt;
    return trimmed.mid(1, close - 1).trimmed();
}

// Where the "=" of a key line stands, or -1 for any other line (comments too).
qsizetype keyEnd(const QString& line)
{
    // The index is taken in the untrimmed line, so keyName and rawValueOfFolded can cut the same
    // line with it. A comment line is never a key, even when it holds "=".
    const QStringView text(line);
    const QStringView trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1Char(';')))
        return -1;
    return text.indexOf(QLatin1Char('='));
}

QString keyName(const QString& line, qsizetype eq)
{
    return QStringView(line).left(eq).trimmed().toString();
}

} // namespace

// Section and key names are ASCII in practice: fold those fast.
QString IniDocument::foldName(const QString& name)
{
    QString folded = name;
    // At the first non-ASCII character the partial fold is dropped and the whole name goes through
    // full case folding.
    for (QChar& ch : folded) {
        const char16_t u = ch.unicode();
        if (u >= 0x80)
            return name.toCaseFolded();
        if (u >= u'A' && u <= u'Z')
            ch = QChar(u + (u'a' - u'A'));
    }
    return folded;
}

namespace {} // namespace

IniDocument IniDocument::fromText(const QString& text)
{
    IniDocument doc;
    // Lines end with CR LF, LF or CR; a last line without an end counts too.
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar ch = text.at(i);
        if (ch != QLatin1Char('\n') && ch != QLatin1Char('\r'))
            continue;
        doc.m_lines << text.mid(start, i - start);
        // CR LF counts as one line end, so "a\r\nb" gives two lines, not three; empty text gives
        // no lines.
        if (ch == QLatin1Char('\r') && i + 1 < size && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < size)
        doc.m_lines << text.mid(start);
    doc.reindex();
    return doc;
}

void IniDocument::reindex()
{
    m_sections.clear();
    Section* current = nullptr;
    for (int i = 0; i < m_lines.size(); ++i) {
        const QString& line = m_lines.at(i);
        if (const auto name = sectionName(line)) {
            // The previous section's end is set before push_back, which may reallocate the vector;
            // current is then taken again from back().
            if (current)
                current->range.end = i;
            m_sections.push_back({foldName(*name), {i, i + 1}, {}});
            current = &m_sections.back();
            continue;
        }
        // Lines above the first header belong to no section and are never indexed.
        if (!current)
            continue;
        if (const qsizetype eq = keyEnd(line); eq >= 0) {
            const QString folded = foldName(keyName(line, eq));
            // Only the first line of a repeated key is indexed, so reads and writes go to it.
            if (!current->keys.contains(folded))
                current->keys.insert(folded, i);
        }
    }
    if (current)
        current->range.end = static_cast<int>(m_lines.size());
}

const IniDocument::Section* IniDocument::findFoldedSection(const QString& folded) const
{
    for (const Section& candidate : m_sections) {
        if (candidate.name == folded)
            return &candidate;
    }
    return nullptr;
}

std::optional<QString> IniDocument::rawValueOfFolded(const QString& section,
                                                     const QString& key) const
{
    const Section* found = findFoldedSection(section);
    if (!found)
        return std::nullopt;
    const int index = found->keys.value(key, -1);
    if (index < 0)
        return std::nullopt;
    const QString& line = m_lines.at(index);
    // Everything after the first "=" is returned untouched, so "k = v " gives " v ".
    return line.mid(keyEnd(line) + 1);
}

std::optional<QString> IniDocument::rawValue(const QString& section, const QString& key) const
{
    return rawValueOfFolded(foldName(section), foldName(key));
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
    return valueOfFolded(foldName(section), foldName(key));
}

std::optional<QString> IniDocument::valueOfFolded(const QString& section, const QString& key) const
{
    if (auto raw = rawValueOfFolded(section, key))
        return readForm(*raw);
    return std::nullopt;
}

void IniDocument::setValue(const QString& section, const QString& key, const QString& value)
{
    Q_ASSERT(!value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r')));
    const QString line = key + QLatin1Char('=') + value;
    const Section* found = findFoldedSection(foldName(section));
    if (!found) {
        m_lines << QLatin1Char('[') + section + QLatin1Char(']') << line;
        reindex();
        return;
    }
    // Replacing a key line keeps every line number and the folded name, so the index stays right
    // without a reindex.
    if (const int index = found->keys.value(foldName(key), -1); index >= 0) {
        m_lines[index] = line;
        return;
    }
    // After the last non-blank line of the section, so blank separators stay below.
    int insertAt = found->range.end;
    // Example: header at 0, "a=1" at 1, a blank line at 2, end 3. insertAt steps back to 2, and
    // the new key lands above the blank line.
    while (insertAt > found->range.header + 1 && m_lines.at(insertAt - 1).trimmed().isEmpty())
        --insertAt;
    m_lines.insert(insertAt, line);
    reindex();
}

void IniDocument::removeKey(const QString& section, const QString& key)
{
    // A duplicate left behind would be read in the removed line's place.
    const QString foldedSection = foldName(section);
    const QString foldedKey = foldName(key);
    // Each pass removes the indexed line and reindexes, which brings the next duplicate of the key
    // in that first section into the index. The loop ends when none is left.
    while (const Section* found = findFoldedSection(foldedSection)) {
        const int index = found->keys.value(foldedKey, -1);
        if (index < 0)
            return;
        m_lines.removeAt(index);
        reindex();
    }
}

QStringList IniDocument::sections() const
{
    QStringList names;
    // Scans the lines, not the index, so each duplicate section is listed, with its name as
    // written.
    for (const QString& line : m_lines) {
        if (const auto name = sectionName(line))
            names << *name;
    }
    return names;
}

QStringList IniDocument::keys(const QString& section) const
{
    QStringList names;
    if (const Section* found = findFoldedSection(foldName(section))) {
        // Lists every key line of the first matching section as written, duplicates included.
        for (int i = found->range.header + 1; i < found->range.end; ++i) {
            const QString& line = m_lines.at(i);
            if (const qsizetype eq = keyEnd(line); eq >= 0)
                names << keyName(line, eq);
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
