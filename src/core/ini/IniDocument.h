#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace mirtavel {

// An INI text kept line by line, so that a rewrite leaves every line it does
// not own exactly as it was. Section and key names match without regard to case;
// the first of duplicate sections or keys is the one read and written.
class IniDocument
{
public:
    IniDocument() = default;
    static IniDocument fromText(const QString& text);

    // The value as stored, from after the "=" to the end of its line.
    std::optional<QString> rawValue(const QString& section, const QString& key) const;
    // The value with blanks around it and one pair of enclosing quotes dropped.
    std::optional<QString> value(const QString& section, const QString& key) const;
    // The same with both names already passed through foldName, for callers that
    // look the same names up in many files.
    std::optional<QString> valueOfFolded(const QString& section, const QString& key) const;

    // A name as lookups compare it: without regard to case.
    static QString foldName(const QString& name);

    // Replaces the value in place, or adds the key at the end of its section, or
    // adds the section at the end. The value must hold no line break.
    void setValue(const QString& section, const QString& key, const QString& value);
    // Removes the key's line and any duplicates of it in the section read.
    void removeKey(const QString& section, const QString& key);

    QStringList sections() const;
    QStringList keys(const QString& section) const;

    // The lines without their line ends.
    const QStringList& lines() const { return m_lines; }
    // The lines joined with CR LF, the last one ended too.
    QString toText() const;

    static QString readForm(const QString& raw);

private:
    struct Range
    {
        int header = -1; // line of "[section]"
        int end = -1;    // one past the last line of the section
    };
    // Where each section and key stands, names folded to lower case; the first of
    // duplicates wins. Rebuilt after every change.
    struct Section
    {
        QString name;
        Range range;
        QHash<QString, int> keys; // key -> line
    };

    void reindex();
    const Section* findFoldedSection(const QString& folded) const;
    std::optional<QString> rawValueOfFolded(const QString& section, const QString& key) const;

    QStringList m_lines;
    std::vector<Section> m_sections;
};

} // namespace mirtavel
