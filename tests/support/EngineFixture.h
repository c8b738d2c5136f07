/*
 * Gives tests of the board engine a fresh database, an engine working on it and a record of what
 * the engine signals. SetUp creates the database, hands it to the engine and then connects the
 * recorder, so signals sent during Initialize are not recorded. Tests prepare boards and check
 * stored messages through helpers that run SQL on the same database, and read the signals from the
 * lists in events.
 */
#pragma once

#include "common/mdlApp.h"
#include "engine/CBBS.h"
#include "engine/CBBSProperty.h"
#include "engine/mdlMakeDB.h"
#include "platform/dao/Recordset.h"
#include "support/TempFolder.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

// Readable failure messages for texts.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// What a board engine raised, in order.
struct EngineEvents {
    // The fields stand in the order of the signal's arguments, since attach fills them by
    // position.
    struct State {
        QString text;
        bool isError = false;
        bool addLog = false;
    };
    struct Error {
        int32_t bbs = 0;
        QString record, text;
    };
    std::vector<State> states;
    std::vector<CMessagePtr> loaded;
    std::vector<Error> loadErrors;

    // The lambdas keep this, so the object must stay at its address while the engine can signal.
    // Attaching twice to one engine would record each event twice.
    void attach(CBBS& engine)
    {
        QObject::connect(&engine, &CBBS::StateChanged, &engine,
                         [this](const QString& t, bool e, bool l) { states.push_back({t, e, l}); });
        QObject::connect(&engine, &CBBS::Loaded, &engine,
                         [this](const CMessagePtr& m) { loaded.push_back(m); });
        QObject::connect(&engine, &CBBS::LoadError, &engine,
                         [this](int32_t b, const QString& r, const QString& t) { loadErrors.push_back({b, r, t}); });
    }
    // Empties the lists but leaves the connections, so later events are still recorded.
    void clear()
    {
        states.clear();
        loaded.clear();
        loadErrors.clear();
    }
    // Texts shown as errors (IsError set).
    QStringList errors() const
    {
        QStringList out;
        for (const State& s : states)
            if (s.isError)
                out << s.text;
        return out;
    }
    // Compares the whole text and returns the first match. The pointer goes stale once another
    // state is recorded or clear() runs.
    const State* find(const QString& text) const
    {
        for (const State& s : states)
            if (s.text == text)
                return &s;
        return nullptr;
    }
    bool has(const QString& text) const { return find(text) != nullptr; }
};

// A new log database in a temporary program folder (so the cookie file lives there too) and an
// engine working on it.
class EngineTest : public ::testing::Test {
protected:
    // A failed ASSERT leaves SetUp and skips the test body, but TearDown still runs, which is why
    // it checks db.
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        mdlApp::SetAppPathForTest(tmp.path());
        db = mdlMakeDB::CreateLogDatabase(tmp.file(QStringLiteral("log.mdb")));
        ASSERT_TRUE(db);
        engine.Initialize(db);
        events.attach(engine);
    }
    void TearDown() override
    {
        engine.CloseLogMessages();
        if (db)
            db->Close();
        mdlApp::SetAppPathForTest(QString());
    }

    // Points board BBS_ID at url with the given page limit and board kind.
    void setBoard(int32_t BBS_ID, const QString& url, int32_t maxCount, int32_t hitokoto = -1)
    {
        // The values are listed in the order of the placeholders, BBS_ID last. A BBS_ID without a
        // row changes nothing.
        db->Execute(QStringLiteral("UPDATE BBS SET URL = ?, MaxCount = ?, Hitokoto = ? WHERE BBS_ID = ?"),
                    dao::dbFailOnError, {url, maxCount, hitokoto, BBS_ID});
    }
    CBBSProperty board(int32_t BBS_ID)
    {
        CBBSProperty p;
        p.GetProperty(BBS_ID, db);
        return p;
    }
    int32_t countOf(const QString& where, const QVariantList& params = {})
    {
        // The condition is pasted into the statement and its values go in params, as in
        // countOf("BBS_ID = ?", {1}). Count(*) yields a row even when nothing matches, so there is
        // no end check.
        auto rs = db->OpenRecordset(QStringLiteral("SELECT Count(*) AS n FROM Message WHERE ") + where,
                                    dao::dbOpenSnapshot, params);
        return rs->Fields(0).Value().toInt();
    }
    // One column of one stored message.
    QVariant column(int32_t BBS_ID, int32_t ID, const QString& name)
    {
        // A column name cannot be a bound parameter, so it is joined into the text.
        auto rs = db->OpenRecordset(QStringLiteral("SELECT ") + name
                                        + QStringLiteral(" FROM Message WHERE BBS_ID = ? AND ID = ?"),
                                    dao::dbOpenSnapshot, {BBS_ID, ID});
        // An invalid QVariant tells that the message is not stored.
        return rs->isEOF() ? QVariant() : rs->Fields(0).Value();
    }

    // Declared first and so destroyed last, after the engine and database that use files in it.
    TempFolder tmp;
    dao::DatabasePtr db;
    CBBS engine;
    EngineEvents events;
};
