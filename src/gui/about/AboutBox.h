#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;

namespace mirtavel {
class JobFiles;
}

namespace mirtavel::gui {

// The version as the about box shows it: major, ".", minor and revision with
// nothing between the last two ("4.00" for 4.0.0).
QString aboutVersion(int major, int minor, int revision);

// frmAbout: the program title, version, description and notice; System Info
// shows the facts of this computer and of the jobs' destinations.
class AboutBox final : public QDialog
{
    Q_OBJECT
public:
    explicit AboutBox(const JobFiles& jobs, QWidget* parent = nullptr);

    QString titleText() const;
    QString versionText() const;
    QPushButton* okButton() const { return m_ok; }
    QPushButton* systemInfoButton() const { return m_sysInfo; }

private:
    const JobFiles& m_jobs;
    QLabel* m_title;
    QLabel* m_version;
    QPushButton* m_ok;
    QPushButton* m_sysInfo;
};

} // namespace mirtavel::gui
