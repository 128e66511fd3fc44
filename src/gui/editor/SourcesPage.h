#pragma once

#include "gui/editor/DestinationCheck.h"

#include <QWidget>

class QLineEdit;
class QPushButton;
class QTabWidget;

namespace mirtavel::gui {

class Dialogs;
class EditorPlatform;
class SourceListView;

// What to save: the save list and the exception list under two tabs, with the
// buttons that add and remove their entries.
class SourcesPage : public QWidget
{
    Q_OBJECT

public:
    SourcesPage(Dialogs& dialogs, const EditorPlatform& platform, QWidget* parent = nullptr);

    // Adds a source of kind "folder", "file" or "ext" (an empty kind is "file");
    // a duplicate is reported and not added. True when added.
    bool AdBK(const QString& local, const QString& kind);
    // Adds an exception; an empty one adds nothing, a duplicate is reported.
    bool AdEX(const QString& extension, const QString& unused = QString());

    void clearSources();
    int sourceCount() const;
    QList<SourceEntry> sources() const;
    QStringList exceptions() const;
    // Text 201 when the save list is full; true when there is room for one more.
    bool roomForSource();

    SourceListView* saveList() const { return m_saveList; }
    SourceListView* exceptionList() const { return m_exceptionList; }
    QTabWidget* tabs() const { return m_tabs; }

    // Button actions, as their clicks.
    void addFolder();
    void addFile();
    void addExtension();
    void deleteSource();
    void addException();
    void deleteException();

private:
    QWidget* makeSavePanel();
    QWidget* makeExceptionPanel();
    bool askDelete();
    void warnDuplicate();
    bool eventFilter(QObject* watched, QEvent* event) override;

    Dialogs& m_dialogs;
    const EditorPlatform& m_platform;
    QTabWidget* m_tabs = nullptr;
    SourceListView* m_saveList = nullptr;
    SourceListView* m_exceptionList = nullptr;
    QLineEdit* m_exceptionBox = nullptr;
    QPushButton* m_addException = nullptr;
};

// The name a kind shows in the save list ("Folder", "File", "File ext."); an
// unknown kind shows as itself.
QString kindName(const QString& kind);

} // namespace mirtavel::gui
