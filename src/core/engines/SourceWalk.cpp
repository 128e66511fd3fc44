#include "engines/SourceWalk.h"

#include "engines/Masks.h"

#include <QFile>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

namespace mirtavel {

namespace fs = std::filesystem;

SourceFilter SourceFilter::folderEntry(const Excecoes& excecoes)
{
    SourceFilter filter;
    if (excecoes.inForce())
        filter.m_excecoes = &excecoes;
    return filter;
}

SourceFilter SourceFilter::extensionEntry(QString ext)
{
    SourceFilter filter;
    filter.m_byExtension = true;
    filter.m_ext = std::move(ext);
    return filter;
}

bool SourceFilter::takes(const SourceFile& file) const
{
    if (m_byExtension)
        return MaskExt(file.path) == m_ext;
    return !m_excecoes || !m_excecoes->excludes(file.name);
}

namespace {

struct Listing
{
    std::vector<SourceFile> files;
    std::vector<QString> folders;
};

SourceKind kindOf(fs::file_type type)
{
    switch (type) {
    case fs::file_type::regular:
        return SourceKind::Regular;
    case fs::file_type::symlink:
        return SourceKind::Symlink;
    default:
        return SourceKind::Special;
    }
}

QString failureText(const QString& folder, const std::error_code& error)
{
    return folder + QLatin1String(": ") + QString::fromLocal8Bit(error.message().c_str());
}

// Lists one folder; hidden entries are listed too, "." and ".." are not.
std::optional<QString> listFolder(const QString& folder, Listing& listing)
{
    std::error_code error;
    fs::directory_iterator it(fs::path(QFile::encodeName(folder).toStdString()), error);
    if (error)
        return failureText(folder, error);
    const QString head = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        const fs::directory_entry& entry = *it;
        std::error_code typeError;
        const fs::file_type type = entry.symlink_status(typeError).type();
        if (typeError)
            continue; // gone since it was listed
        const QString name = QFile::decodeName(entry.path().filename().c_str());
        if (type == fs::file_type::directory)
            listing.folders.push_back(head + name);
        else
            listing.files.push_back({head + name, name, kindOf(type)});
    }
    if (error)
        return failureText(folder, error);
    return std::nullopt;
}

EntryOutcome walkFolder(const QString& folder, const SourceFilter& filter, EngineContext& context,
                        SourceVisitor& visitor)
{
    Listing listing;
    if (auto failure = listFolder(folder, listing))
        return EntryOutcome::failed(*failure);
    context.feedback.ShowStatus(statusText(folder));
    for (const SourceFile& file : listing.files) {
        if (filter.takes(file) && !visitor.visit(file))
            return EntryOutcome::stoppedByUser();
        if (!context.feedback.yield())
            return EntryOutcome::stoppedByUser();
    }
    for (const QString& sub : listing.folders) {
        EntryOutcome outcome = walkFolder(sub, filter, context, visitor);
        if (!outcome.ok())
            return outcome;
    }
    return EntryOutcome::done();
}

} // namespace

EntryOutcome walkSourceTree(const QString& folder, const SourceFilter& filter,
                            EngineContext& context, SourceVisitor& visitor)
{
    if (folder.isEmpty())
        return EntryOutcome::done();
    return walkFolder(folder, filter, context, visitor);
}

} // namespace mirtavel
