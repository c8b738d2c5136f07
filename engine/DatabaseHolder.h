#pragma once

#include "platform/dao/Database.h"

#include <functional>

// A reference to the log database kept beyond one call. Compaction closes the open database and
// reopens the file as a new object; mdlMain::ReplaceDatabase then hands the new one to every
// holder that held the closed one, so nobody goes on with it.
class DatabaseHolder {
public:
    DatabaseHolder();
    DatabaseHolder(dao::DatabasePtr db);
    DatabaseHolder(const DatabaseHolder& other);
    DatabaseHolder& operator=(const DatabaseHolder& other);
    DatabaseHolder& operator=(dao::DatabasePtr db);
    ~DatabaseHolder();

    const dao::DatabasePtr& get() const { return db_; }
    dao::Database* operator->() const { return db_.get(); }
    explicit operator bool() const { return db_ != nullptr; }

    // Called after this holder was handed a new database (not copied with the holder).
    void setOnReplaced(std::function<void()> f) { onReplaced_ = std::move(f); }

    // Every holder of OldDB takes NewDB (nullptr when the file could not be reopened).
    static void HandOver(dao::DatabasePtr OldDB, dao::DatabasePtr NewDB);

private:
    dao::DatabasePtr db_;
    std::function<void()> onReplaced_;
};
