#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;

namespace mirtavel::gui {

class Dialogs;

// The version as the about box shows it: major, ".", minor and revision with
// nothing between the last two ("4.00" for 4.0.0).
QString aboutVersion(int major, int minor, int revision);

// The system information tool: the first of a few known programs found on the
// search path; empty when there is none.
QString findSystemInfoTool();
// StartSysInfo: starts it, or says "System Information Is Unavailable At This Time".
void StartSysInfo(Dialogs& dialogs, QWidget* parent);

// frmAbout: the program title, version, description and notice.
class AboutBox final : public QDialog
{
    Q_OBJECT
public:
    AboutBox(Dialogs& dialogs, QWidget* parent = nullptr);

    QString titleText() const;
    QString versionText() const;
    QPushButton* okButton() const { return m_ok; }
    QPushButton* systemInfoButton() const { return m_sysInfo; }

private:
    QLabel* m_title;
    QLabel* m_version;
    QPushButton* m_ok;
    QPushButton* m_sysInfo;
};

} // namespace mirtavel::gui
