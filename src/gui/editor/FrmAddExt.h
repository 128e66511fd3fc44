#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class QToolButton;

namespace mirtavel::gui {

class Dialogs;
class SourcesPage;

// Adds "ext" entries (a base folder and an extension) to the save list, one
// per Ok, until it is closed.
class FrmAddExt : public QDialog
{
    Q_OBJECT

public:
    FrmAddExt(SourcesPage& sources, Dialogs& dialogs, const QString& baseFolder,
              QWidget* parent = nullptr);

    QLineEdit* baseFolderBox() const { return m_baseFolder; }
    QLineEdit* extensionBox() const { return m_extension; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* closeButton() const { return m_close; }

    void chooseBaseFolder();
    void addEntry();

private:
    SourcesPage& m_sources;
    Dialogs& m_dialogs;
    QLineEdit* m_baseFolder = nullptr;
    QLineEdit* m_extension = nullptr;
    QToolButton* m_chooseFolder = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_close = nullptr;
};

} // namespace mirtavel::gui
