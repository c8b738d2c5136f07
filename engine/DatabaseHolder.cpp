#include "engine/DatabaseHolder.h"

#include <unordered_set>
#include <vector>

namespace {

// GUI thread only. Never destroyed: holders with static storage may outlive any set we free.
std::unordered_set<DatabaseHolder*>& holders()
{
    static auto* set = new std::unordered_set<DatabaseHolder*>;
    return *set;
}

} // namespace

DatabaseHolder::DatabaseHolder() { holders().insert(this); }

DatabaseHolder::DatabaseHolder(dao::DatabasePtr db) : db_(std::move(db)) { holders().insert(this); }

DatabaseHolder::DatabaseHolder(const DatabaseHolder& other) : db_(other.db_) { holders().insert(this); }

DatabaseHolder& DatabaseHolder::operator=(const DatabaseHolder& other)
{
    db_ = other.db_;
    return *this;
}

DatabaseHolder& DatabaseHolder::operator=(dao::DatabasePtr db)
{
    db_ = std::move(db);
    return *this;
}

DatabaseHolder::~DatabaseHolder() { holders().erase(this); }

void DatabaseHolder::HandOver(dao::DatabasePtr OldDB, dao::DatabasePtr NewDB)
{
    if (!OldDB || OldDB == NewDB)
        return;
    // A callback may make or drop holders: work from a snapshot and skip the ones gone since.
    const std::vector<DatabaseHolder*> all(holders().begin(), holders().end());
    std::vector<DatabaseHolder*> replaced;
    for (DatabaseHolder* h : all) {
        if (h->db_ == OldDB) {
            h->db_ = NewDB;
            replaced.push_back(h);
        }
    }
    for (DatabaseHolder* h : replaced)
        if (holders().count(h) && h->onReplaced_)
            h->onReplaced_();
}
