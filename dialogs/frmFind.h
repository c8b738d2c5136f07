#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class CMRUCombo;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

// The find dialog: a search text with its own history and the two search options, searching
// the owner's messages forwards or backwards as often as wanted. Modeless; one dialog serves
// the whole run. The search itself belongs to the main window, which registers it.
class frmFind : public QDialog {
    Q_OBJECT
public:
    // The owner's FindMessage: Pattern, and flgNext True for forwards.
    using FindHandler = std::function<void(QWidget* Owner, const QString& Pattern, bool flgNext)>;
    static void SetFindHandler(FindHandler handler);

    // The one dialog, made on first use.
    static frmFind* Instance();
    ~frmFind() override;

    // Opens the dialog beside OwnerForm (or sets the open one up again) with DefaultText to
    // search for, and returns at once. The history starts as a copy of the items of the
    // owner's combo box named "cmbFindText".
    void ShowDialog(QWidget* OwnerForm, const QString& DefaultText);

    QLabel* lblFindText = nullptr;
    QComboBox* cmbFindText = nullptr;
    QPushButton* cmdFindPrev = nullptr;
    QPushButton* cmdFindNext = nullptr;
    QPushButton* cmdCancel = nullptr;
    QCheckBox* chkUseRegExp = nullptr;
    QCheckBox* chkIgnoreCase = nullptr;

public slots:
    void chkUseRegExp_Click();
    void cmbFindText_Change();
    void cmdFindPrev_Click();
    void cmdFindNext_Click();
    void cmdCancel_Click();

protected:
    void done(int r) override;

private:
    explicit frmFind(QWidget* parent = nullptr);

    void SaveFindOptions();
    void Search(bool forwards);
    void Form_Unload();

    QPointer<QWidget> m_Owner;
    std::unique_ptr<CMRUCombo> m_MRU;
};
