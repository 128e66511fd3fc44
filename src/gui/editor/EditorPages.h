#pragma once

#include <QPlainTextEdit>
#include <QWidget>
#include <array>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QToolButton;

namespace mirtavel::gui {

// The pages of the job editor other than the source lists. Each page owns its
// controls and the behaviours that only change what it shows; the editor reads
// and sets the controls.

// Page 0: the preset type and the job name.
class GeneralPage : public QWidget
{
    Q_OBJECT

public:
    explicit GeneralPage(QWidget* parent);
    QComboBox* presetList;
    QLineEdit* nameBox;
};

// Page 2: the operation and the destination.
class DestinationPage : public QWidget
{
    Q_OBJECT

public:
    explicit DestinationPage(QWidget* parent);
    QComboBox* operationList;
    QLineEdit* destinationBox;
    QPushButton* browseButton;
    // A copy's choice: only the files that changed, or every file at every run.
    QCheckBox* onlyChangedBox;
};

// A comment of one line, wrapped to the box's width, of at most `maxLength`
// characters: line breaks typed or pasted become blanks.
class CommentBox : public QPlainTextEdit
{
public:
    CommentBox(int maxLength, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void cutToLength();
    int m_maxLength;
};

// Page 3: the ZIP password, comment and compression level.
class ZipOptionsPage : public QWidget
{
    Q_OBJECT

public:
    explicit ZipOptionsPage(QWidget* parent);
    // Sets the label of the slider's value in bold and the others in regular weight.
    void updateLevelLabels();

    QLineEdit* passwordBox;
    // The password typed again: a typing mistake would lock the archive for good.
    QLineEdit* confirmBox;
    QToolButton* showPassword;
    CommentBox* commentBox;
    QSlider* levelSlider;
    std::array<QLabel*, 4> levelLabels{};
};

// Page 4: manual or automatic start, weekdays, time or interval.
class SchedulePage : public QWidget
{
    Q_OBJECT

public:
    explicit SchedulePage(QWidget* parent);
    // Shows the group for an automatic start, the time box or the interval list.
    void updateVisibility();

    QComboBox* startList;
    QWidget* scheduleGroup;
    std::array<QCheckBox*, 7> weekdays{}; // Sunday to Saturday
    QRadioButton* byTime;
    QLineEdit* timeBox;
    QRadioButton* byInterval;
    QComboBox* intervalList;
};

// Page 5: log level, shutdown after the backup, versions.
class AdvancedPage : public QWidget
{
    Q_OBJECT

public:
    explicit AdvancedPage(QWidget* parent);
    std::array<QRadioButton*, 3> logLevels{}; // full, alerts only, none
    QComboBox* shutdownList;
    QComboBox* versionList;
};

} // namespace mirtavel::gui
