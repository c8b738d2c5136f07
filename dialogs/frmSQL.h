#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class uSeparator;

namespace dao {
class QueryDef;
}

// The query window: one SQL statement for the log database, saved queries kept in it under a
// name, and the table and field names to look up. It runs nothing itself; ShowSQL hands back
// the statement the user chose to run. One window serves the whole run and keeps its fields
// between openings; place, size and splitter are remembered in section SQLDialogPosition.
class frmSQL : public QDialog {
    Q_OBJECT
public:
    // The one window, made on first use.
    static frmSQL* Instance();
    ~frmSQL() override;

    // Shows the window modal over OwnerForm; returns the statement when closed with 実行 or F5,
    // "" when cancelled or closed otherwise.
    QString ShowSQL(const QString& DefaultSQL, QWidget* OwnerForm);

    QComboBox* cmbQuery = nullptr;
    QWidget* picButtons = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdDelete = nullptr;
    uSeparator* sep = nullptr;
    QPlainTextEdit* txtSQL = nullptr;
    QWidget* picList = nullptr;
    QComboBox* cmbTable = nullptr;
    QListWidget* lstField = nullptr;
    QLabel* lblInfo = nullptr;
    QPushButton* cmdExec = nullptr;
    QPushButton* cmdCancel = nullptr;

    // The statement text with CR LF line ends.
    QString SQLText() const;

public slots:
    void cmdExec_Click();
    void cmdCancel_Click();
    void cmbQuery_Change();
    void cmbQuery_Click();
    void txtSQL_Change();
    void cmdSave_Click();
    void cmdDelete_Click();
    void cmbTable_Click();
    void lstField_Click();
    void lstField_DblClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void done(int r) override;

private:
    explicit frmSQL(QWidget* parent = nullptr);

    std::shared_ptr<dao::QueryDef> GetQueryDef(const QString& QueryName);
    bool SaveQuery(const QString& QueryName, const QString& SQL);
    bool DeleteQuery(const QString& QueryName);
    void ShowTableList();
    void ShowFieldList(const QString& TableName);
    void Form_Resize();
    void picList_Resize();
    void Form_Unload();

    void setSQLText(const QString& text);
    // Changes the items of cmbQuery and keeps its text as it was.
    void putQueryFirst(const QString& QueryName);
    void removeQueryItem(int index);
    void adjustQueryDropDown();

    int toPixelsX(double twips) const;
    int toPixelsY(double twips) const;
    double toTwipsX(int pixels) const;
    double toTwipsY(int pixels) const;

    QString m_Result;
    bool m_Edited = false;
};
