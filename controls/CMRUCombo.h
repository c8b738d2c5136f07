#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>

#include <QComboBox>

// A most-recently-used list of texts for one editable combo box, and inline completion of
// what the user types from the combo box's items.
class CMRUCombo : public QObject {
    Q_OBJECT
public:
    // Stands for the combo box's current text in AddMRU and AddMRUTemp.
    static const QString kCurrentText;

    explicit CMRUCombo(QObject* parent = nullptr);
    ~CMRUCombo() override;

    // Binds the combo box (made editable, without Qt's own completer and without adding
    // items on Enter), starts a new empty MRUList and sets Max to 0.
    void setComboBox(QComboBox* NewComboBox);
    QComboBox* ComboBox() const { return combo_; }

    // The greatest number of MRUList entries; -1 means no limit.
    int16_t Max() const { return max_; }
    void setMax(int16_t NewMax);

    // Most recent first when added at the front; unique without regard to letter case.
    const QStringList& MRUList() const { return mruList_; }

    // An empty text is never added.
    void AddMRU(const QString& strText = kCurrentText, bool AddFirst = true);
    // Changes only the combo box's items.
    void AddMRUTemp(const QString& strText = kCurrentText, bool AddFirst = true);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void cmbCombo_Change(const QString& text);
    void trim();
    int selStart() const;

    QPointer<QComboBox> combo_;
    QStringList mruList_;
    int16_t max_ = 10;
    int16_t caretAtKeyDown_ = 0;
    QString lastCompletion_;
    bool busy_ = false;
};
