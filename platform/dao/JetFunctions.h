#pragma once

struct sqlite3;

// The Jet functions that translated SQL calls (jet_chr, jet_left, ..., and like() with Jet's
// wildcards), registered on a connection.
namespace dao::JetFunctions {
void Register(sqlite3* db);
}
