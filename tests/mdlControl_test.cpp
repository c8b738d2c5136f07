/*
 * Checks two helpers for controls on real Qt widgets: one selects all text in edit fields and
 * leaves other controls alone, the other fits the drop-down list of a combo box to its items
 * within given limits.
 */
#include "controls/mdlControl.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

TEST(mdlControl, SelectAllTextOfTextAndComboBoxes)
{
    QLineEdit line("過去ログ検索");
    mdlControl::SelectAllText(&line);
    EXPECT_EQ(line.selectedText(), "過去ログ検索");
    EXPECT_EQ(line.selectionStart(), 0);

    QPlainTextEdit plain("SELECT *\nFROM Message");
    mdlControl::SelectAllText(&plain);
    // QTextCursor gives a line break in the selected text as U+2029 and not as \n.
    EXPECT_EQ(plain.textCursor().selectedText(), QString("SELECT *") + QChar(0x2029) + "FROM Message");

    QTextEdit rich;
    rich.setPlainText("abc");
    mdlControl::SelectAllText(&rich);
    EXPECT_EQ(rich.textCursor().selectedText(), "abc");

    QComboBox combo;
    combo.setEditable(true);
    combo.setEditText("find me");
    mdlControl::SelectAllText(&combo);
    EXPECT_EQ(combo.lineEdit()->selectedText(), "find me");

    // Anything else is left alone.
    QListWidget list;
    list.addItem("item");
    QPushButton button("OK");
    // A combo box that is not editable has no line edit, so lineEdit() is null for it.
    QComboBox fixed;
    fixed.addItem("x");
    mdlControl::SelectAllText(&list);
    mdlControl::SelectAllText(&button);
    mdlControl::SelectAllText(&fixed);
    mdlControl::SelectAllText(nullptr);
    // The other calls only have to return without harm, the one with null included.
    EXPECT_TRUE(list.selectedItems().isEmpty());
}

TEST(mdlControl, AdjustComboDropDown)
{
    QComboBox combo;
    combo.resize(120, combo.sizeHint().height());
    for (int i = 0; i < 30; ++i)
        combo.addItem(QString("item %1").arg(i));
    combo.addItem("ずっと長い長い長い長い長い長い項目の名前 (widest)");
    // Items 0 to 29 come from the loop, so the long one has index 30.
    const int widest = combo.view()->fontMetrics().horizontalAdvance(combo.itemText(30));
    ASSERT_GT(widest, 120);
    // Zero means no limit: all 31 items are visible, and the width is the widest text plus 5
    // pixels.
    mdlControl::AdjustComboDropDown(&combo, 0, 0);
    EXPECT_EQ(combo.maxVisibleItems(), 31);
    EXPECT_EQ(combo.view()->minimumWidth(), widest + 5);

    combo.show();
    combo.showPopup();
    EXPECT_GE(combo.view()->width(), widest + 5);
    combo.hidePopup();

    // Limits: at most 10 items, at most 1440 twips (one inch) wide.
    mdlControl::AdjustComboDropDown(&combo, 10, 1440);
    EXPECT_EQ(combo.maxVisibleItems(), 10);
    // One inch is logicalDpiX pixels. At 96 dpi this gives 96 + 5 = 101, less than the box's own
    // 120, so the box width wins.
    EXPECT_EQ(combo.view()->minimumWidth(), std::max(combo.width(), combo.logicalDpiX() + 5));

    QComboBox empty;
    empty.resize(150, empty.sizeHint().height());
    mdlControl::AdjustComboDropDown(&empty, 0, 0);
    // Without items, one line stays visible and the list is as wide as the box.
    EXPECT_EQ(empty.maxVisibleItems(), 1);
    EXPECT_EQ(empty.view()->minimumWidth(), 150);
}
