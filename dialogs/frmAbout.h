#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;
class uClickableLabel;

// The version dialog of the help menu: the program's icon, name, version, description and
// legal notice, its links, and how it relates to the community Sorvane.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* parent = nullptr);
    ~frmAbout() override;

    // Fills the box and shows it modal over OwnerForm (centred on it, with its icon); returns
    // when the box is closed.
    static void ShowVersionInfo(QWidget* OwnerForm);

    // Fills every text and link afresh; the box takes OwnerForm's icon.
    void LoadVersionInfo(QWidget* OwnerForm);

    QLabel* imgIcon = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblDiscription = nullptr;
    QLabel* lblCopyright = nullptr;
    QLabel* lblMailtoCaption = nullptr;
    uClickableLabel* uclMailto = nullptr;
    QLabel* lblURLCaption = nullptr;
    uClickableLabel* uclURL = nullptr;
    QLabel* lblBBSCaption = nullptr;
    uClickableLabel* uclBBS = nullptr;
    QLabel* lblSorvaneCopyrightInfo = nullptr;
    QLabel* lblSorvaneCopyright = nullptr;
    QLabel* lblAdminMailCaption = nullptr;
    uClickableLabel* uclAdminMail = nullptr;
    QLabel* lblSorvaneURL = nullptr;
    uClickableLabel* uclSorvaneURL = nullptr;
    QFrame* linSeparator = nullptr;
    QPushButton* cmdOK = nullptr;

public slots:
    void cmdOK_Click();
};
